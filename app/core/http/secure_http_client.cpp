#include "app/core/http/secure_http_client.h"

#include "app/core/http/secure_http_errors.h"
#include "app/core/http/trust_anchors.h"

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

// A single-shot timer on the reply that fails it as timed out with the message.
QTimer* failureTimer(QNetworkReply* reply, const QString& message) {
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, message] { failReply(reply, "timeout", message); });
    return timer;
}

QString tooLarge(qint64 limit) { return QStringLiteral("HTTP answer larger than %1 bytes").arg(limit); }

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

QCoro::Task<QNetworkReply*> SecureHttpClient::start(QNetworkRequest request, QByteArray verb, QByteArray body,
                                                    HttpLimits limits) {
    const bool pinning = !config_.pins.isEmpty();
    if (pinning && request.url().scheme() != QLatin1String("https")) throw TlsError(QStringLiteral("HTTPS required"));
    QPointer<SecureHttpClient> self(this);

    QSslConfiguration tls = request.sslConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!config_.trustAnchorFile.isEmpty()) {
        QFuture<QList<QSslCertificate>> loading = trustAnchorsFrom(config_.trustAnchorFile);
        const QList<QSslCertificate> anchors = co_await loading;
        if (!self) throw clientClosed();
        tls.addCaCertificates(anchors);
    }
    request.setSslConfiguration(tls);
    request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute,
                         config_.forLargeDownload ? kLargeDownloadIdleSeconds : kIdleSeconds);
    // Qt follows same-scheme redirects by default, re-sending a PUT's body and its authorization header to the
    // new origin on 307 and turning a 302 into a GET: the caller gets the 3xx instead.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (pinning) request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    const QString key = slotKey(request.url());
    QCoro::Task<void> slot = acquireSlot(key);
    co_await std::move(slot);
    if (!self) throw clientClosed();

    QNetworkReply* reply = body.isEmpty() && (verb == "GET" || verb == "HEAD" || verb == "DELETE")
                               ? manager_->sendCustomRequest(request, verb)
                               : manager_->sendCustomRequest(request, verb, body);
    guard(reply, limits);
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

void SecureHttpClient::guard(QNetworkReply* reply, const HttpLimits& limits) {
    // Connect time-out: from the start (and again from each new connection attempt) until the handshake is done
    // or the request has gone out.
    QTimer* timer = failureTimer(reply, QStringLiteral("HTTP connection timed out"));
    timer->start(config_.connectTimeout);
    connect(reply, &QNetworkReply::socketStartedConnecting, timer,
            [timer, this] { timer->start(config_.connectTimeout); });
    for (auto signal : {&QNetworkReply::encrypted, &QNetworkReply::requestSent, &QNetworkReply::metaDataChanged,
                        &QNetworkReply::finished}) {
        connect(reply, signal, timer, &QTimer::stop);
    }
    connect(reply, &QIODevice::readyRead, timer, &QTimer::stop);

    if (limits.headTimeout.count() > 0) {
        QTimer* head = failureTimer(reply, QStringLiteral("HTTP answer timed out"));
        head->start(limits.headTimeout);
        connect(reply, &QNetworkReply::metaDataChanged, head, &QTimer::stop);
        connect(reply, &QNetworkReply::finished, head, &QTimer::stop);
    }
    if (limits.idleTimeout.count() > 0) {
        // Armed once the connection is up (before that the connect time-out rules), and re-armed by every byte
        // that moves either way.
        QTimer* idle = failureTimer(reply, QStringLiteral("HTTP transfer stalled"));
        const auto rearm = [idle, bound = limits.idleTimeout] { idle->start(bound); };
        connect(reply, &QNetworkReply::encrypted, idle, rearm);
        connect(reply, &QNetworkReply::requestSent, idle, rearm);
        connect(reply, &QNetworkReply::uploadProgress, idle, rearm);
        connect(reply, &QNetworkReply::metaDataChanged, idle, rearm);
        connect(reply, &QIODevice::readyRead, idle, rearm);
        connect(reply, &QNetworkReply::finished, idle, &QTimer::stop);
    }
    if (limits.maxBodyBytes > 0) {
        const qint64 limit = limits.maxBodyBytes;
        connect(reply, &QNetworkReply::metaDataChanged, this, [reply, limit] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > limit) failReply(reply, "too_large", tooLarge(limit));
        });
        // Connected before the caller's own handler: until someone reads, the bytes waiting are the whole body.
        connect(reply, &QIODevice::readyRead, this, [reply, limit] {
            if (reply->bytesAvailable() > limit) failReply(reply, "too_large", tooLarge(limit));
        });
        connect(reply, &QNetworkReply::downloadProgress, this, [reply, limit](qint64 received, qint64) {
            if (received > limit) failReply(reply, "too_large", tooLarge(limit));
        });
    }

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

void SecureHttpClient::cancel(QNetworkReply* reply) { failReply(reply, "cancelled", QString()); }

std::exception_ptr SecureHttpClient::transportFailure(const QNetworkReply* reply) {
    const QVariant kind = reply->property(kFailureKind);
    if (kind.isValid()) {
        const QByteArray k = kind.toByteArray();
        const QString message = reply->property(kFailureMessage).toString();
        if (k == "tls") return std::make_exception_ptr(TlsError(message));
        if (k == "timeout") return std::make_exception_ptr(HttpTimeoutError(message));
        if (k == "too_large") return std::make_exception_ptr(ResponseTooLargeError(message));
        if (k == "cancelled") return std::make_exception_ptr(cancelledError());
        return std::make_exception_ptr(ConnectionError(message));
    }
    if (reply->error() == QNetworkReply::NoError) return nullptr;
    // An HTTP answer with an error status is a response, not a transport failure; but an answer whose
    // connection broke off (Qt's network-layer errors, 1 to 99) is cut short whatever its head said.
    const bool networkLayer = reply->error() > QNetworkReply::NoError && reply->error() < 100;
    if (!networkLayer && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) return nullptr;
    if (reply->error() == QNetworkReply::SslHandshakeFailedError) {
        return std::make_exception_ptr(TlsError(reply->errorString()));
    }
    return std::make_exception_ptr(ConnectionError(reply->errorString()));
}

QCoro::Task<HttpResponse> SecureHttpClient::fetch(QNetworkRequest request, QByteArray verb, QByteArray body,
                                                  HttpLimits limits) {
    QCoro::Task<QNetworkReply*> starting = start(std::move(request), std::move(verb), std::move(body), limits);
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
