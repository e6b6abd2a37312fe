#include "app/core/http/secure_http_client.h"

#include "app/core/http/secure_http_errors.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

namespace virel {
namespace {

// The reason this client aborted a reply, kept on the reply until the caller asks.
constexpr char kFailureKind[] = "virelFailureKind";
constexpr char kFailureMessage[] = "virelFailureMessage";
constexpr char kPinChecked[] = "virelPinChecked";

void failReply(QNetworkReply* reply, const char* kind, const QString& message) {
    if (reply->isFinished() || reply->property(kFailureKind).isValid()) return;
    reply->setProperty(kFailureKind, QByteArray(kind));
    reply->setProperty(kFailureMessage, message);
    reply->abort();
}

StateError clientClosed() { return StateError(QStringLiteral("HTTP client closed")); }

}  // namespace

QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

SecureHttpClient::SecureHttpClient(SecureHttpConfig config, QObject* parent)
    : QObject(parent), config_(std::move(config)), manager_(new QNetworkAccessManager(this)) {
    manager_->setAutoDeleteReplies(false);
}

SecureHttpClient::~SecureHttpClient() {
    // Requests still waiting for a slot end here; their coroutines see the client gone and fail.
    for (auto& queue : waiting_) {
        for (auto& promise : queue) {
            promise->setException(std::make_exception_ptr(clientClosed()));
            promise->finish();
        }
    }
}

QString SecureHttpClient::slotKey(const QUrl& url) const {
    return url.scheme() + QStringLiteral("://") + url.host() + QLatin1Char(':') +
           QString::number(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
}

QCoro::Task<void> SecureHttpClient::acquireSlot(QString key) {
    if (!config_.forLargeDownload) co_return;
    int& active = activePerHost_[key];
    if (active < kLargeDownloadConnectionsPerHost) {
        ++active;
        co_return;
    }
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    waiting_[key].push_back(promise);
    QPointer<SecureHttpClient> self(this);
    co_await promise->future();  // the releasing request hands its slot over
    if (!self) throw clientClosed();
}

void SecureHttpClient::releaseSlot(const QString& key) {
    auto queue = waiting_.find(key);
    if (queue != waiting_.end() && !queue->empty()) {
        auto next = std::move(queue->front());
        queue->pop_front();
        if (queue->empty()) waiting_.erase(queue);
        next->finish();
        return;
    }
    auto it = activePerHost_.find(key);
    if (it != activePerHost_.end() && --it.value() <= 0) activePerHost_.erase(it);
}

bool SecureHttpClient::isPinned(const QSslCertificate& certificate) const {
    const QString digest = QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex());
    return config_.pins.contains(digest);
}

QCoro::Task<QNetworkReply*> SecureHttpClient::start(QNetworkRequest request, QByteArray verb, QByteArray body) {
    const bool pinning = !config_.pins.isEmpty();
    if (pinning && request.url().scheme() != QLatin1String("https")) throw TlsError(QStringLiteral("HTTPS required"));

    QSslConfiguration tls = request.sslConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);
    request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute,
                         config_.forLargeDownload ? kLargeDownloadIdleSeconds : kIdleSeconds);
    if (pinning) request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    const QString key = slotKey(request.url());
    QPointer<SecureHttpClient> self(this);
    QCoro::Task<void> slot = acquireSlot(key);
    co_await std::move(slot);
    if (!self) throw clientClosed();

    QNetworkReply* reply = body.isEmpty() && (verb == "GET" || verb == "HEAD" || verb == "DELETE")
                               ? manager_->sendCustomRequest(request, verb)
                               : manager_->sendCustomRequest(request, verb, body);
    guard(reply);
    if (config_.forLargeDownload) {
        // Once per reply, whether it finishes or is deleted first.
        auto released = std::make_shared<bool>(false);
        auto release = [self, key, released] {
            if (*released) return;
            *released = true;
            if (self) self->releaseSlot(key);
        };
        connect(reply, &QNetworkReply::finished, this, release);
        connect(reply, &QObject::destroyed, this, release);
    }
    co_return reply;
}

void SecureHttpClient::guard(QNetworkReply* reply) {
    // Connect time-out: from the start (and again from each new connection attempt) until the handshake is done
    // or the request has gone out.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply,
            [reply] { failReply(reply, "connection", QStringLiteral("HTTP connection timed out")); });
    timer->start(config_.connectTimeout);
    connect(reply, &QNetworkReply::socketStartedConnecting, timer,
            [timer, this] { timer->start(config_.connectTimeout); });
    for (auto signal : {&QNetworkReply::encrypted, &QNetworkReply::requestSent, &QNetworkReply::metaDataChanged,
                        &QNetworkReply::finished}) {
        connect(reply, signal, timer, &QTimer::stop);
    }
    connect(reply, &QIODevice::readyRead, timer, &QTimer::stop);

    if (config_.pins.isEmpty()) return;
    // Runs while Qt's network thread waits, before the first request byte is written on this connection.
    connect(reply, &QNetworkReply::encrypted, this, [this, reply] { checkPin(reply); });
    // A request on a kept-alive connection sees no encrypted(): its connection passed the check above when it was
    // made. Check the answer's certificate anyway, so nothing is read from a connection that was not.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (reply->property(kPinChecked).toBool()) return;
        if (!reply->attribute(QNetworkRequest::ConnectionEncryptedAttribute).toBool()) {
            return failReply(reply, "tls", QStringLiteral("HTTPS required"));
        }
        checkPin(reply);
    });
}

void SecureHttpClient::checkPin(QNetworkReply* reply) const {
    const QSslCertificate leaf = reply->sslConfiguration().peerCertificate();
    if (leaf.isNull()) return failReply(reply, "tls", QStringLiteral("missing peer certificate"));
    if (!isPinned(leaf)) return failReply(reply, "tls", QStringLiteral("certificate pin mismatch"));
    reply->setProperty(kPinChecked, true);
}

std::exception_ptr SecureHttpClient::transportFailure(const QNetworkReply* reply) {
    const QVariant kind = reply->property(kFailureKind);
    if (kind.isValid()) {
        const QString message = reply->property(kFailureMessage).toString();
        if (kind.toByteArray() == "tls") return std::make_exception_ptr(TlsError(message));
        return std::make_exception_ptr(ConnectionError(message));
    }
    if (reply->error() == QNetworkReply::NoError) return nullptr;
    // An HTTP answer with an error status is a response, not a transport failure.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) return nullptr;
    if (reply->error() == QNetworkReply::SslHandshakeFailedError) {
        return std::make_exception_ptr(TlsError(reply->errorString()));
    }
    return std::make_exception_ptr(ConnectionError(reply->errorString()));
}

QCoro::Task<HttpResponse> SecureHttpClient::fetch(QNetworkRequest request, QByteArray verb, QByteArray body) {
    QCoro::Task<QNetworkReply*> starting = start(std::move(request), std::move(verb), std::move(body));
    const QPointer<QNetworkReply> reply = co_await std::move(starting);
    const auto cleanup = qScopeGuard([reply] {
        if (reply) reply->deleteLater();
    });
    if (!reply->isFinished()) {
        auto finishing = qCoro(reply.data()).waitForFinished();
        co_await std::move(finishing);
    }
    if (!reply) throw clientClosed();
    if (auto failure = transportFailure(reply)) std::rethrow_exception(failure);
    HttpResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.body = reply->readAll();
    response.headers = reply->rawHeaderPairs();
    co_return response;
}

}  // namespace virel
