#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <deque>
#include <exception>
#include <memory>

class QNetworkAccessManager;

namespace virel {

struct SecureHttpConfig {
    bool forLargeDownload = false;
    // Lower-case hex SHA-256 of the leaf certificate's DER bytes; empty: no pinning.
    QSet<QString> pins;
    std::chrono::milliseconds connectTimeout{20000};
    // A PEM file whose certificates are trusted in addition to the system's (a test build's CA); empty: none.
    QString trustAnchorFile;
};

// Bounds of one request; zero (the default) leaves a bound off.
struct HttpLimits {
    // The most body bytes accepted: a larger Content-Length fails at the head, a longer body once it grows past.
    qint64 maxBodyBytes = 0;
    // From the start of the request to the answer's head.
    std::chrono::milliseconds headTimeout{0};
    // The longest time without a byte moving once the connection is up (request, head and body alike).
    std::chrono::milliseconds idleTimeout{0};
};

struct HttpResponse {
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    // The first header of that name (case-insensitive), or empty.
    QByteArray header(const QByteArray& name) const;
};

// The hardened HTTP client of the cloud services (made by SecureHttp::create). On top of Qt's client:
// - a connect time-out: a request that has neither finished its TLS handshake nor sent its first bytes in time
//   is aborted (Qt has only a transfer time-out, which a silent peer in the handshake never trips);
// - kept-alive connections expire after 30 s idle (300 s for large downloads);
// - large downloads use at most 4 connections per host (Qt opens up to 6; we queue the rest ourselves);
// - a certificate that fails validation is always refused: no error is ever ignored; a test build may add trust
//   anchors (trustAnchorFile), which add to validation and replace nothing;
// - redirects are never followed: a 3xx is the answer, so no body or authorization header reaches another origin
//   and no PUT turns into a GET whose answer would count as the upload's;
// - per request, the body's size, the wait for the head and the time without a byte can be bounded
//   (HttpLimits), and cancel() ends a request at once, stalled or not;
// - with pins, only https is allowed and the leaf certificate's SHA-256 must be pinned. The check runs in
//   encrypted(), which Qt emits before the first request byte goes out; aborting there closes the connection,
//   so every kept-alive connection was checked before its first use. Each answer's certificate is checked
//   again, and HTTP/2 (which multiplexes requests that never see encrypted()) is off while pinning.
// All on the UI thread.
class SecureHttpClient : public QObject {
    Q_OBJECT
  public:
    static constexpr int kIdleSeconds = 30;
    static constexpr int kLargeDownloadIdleSeconds = 300;
    static constexpr int kLargeDownloadConnectionsPerHost = 4;

    explicit SecureHttpClient(SecureHttpConfig config, QObject* parent = nullptr);
    ~SecureHttpClient() override;

    const SecureHttpConfig& config() const { return config_; }

    // Starts a request once a connection slot is free and returns the running reply, which the caller owns
    // (deleteLater it); it does not outlive this client. Fails with TlsError "HTTPS required" for a non-https URL while
    // pinning. A transport failure later shows in transportFailure(reply). A caller that reads the body as it
    // arrives sees maxBodyBytes enforced by the Content-Length and by Qt's progress reports, which come at most
    // every few chunks: it bounds its own reads where a chunk matters.
    QCoro::Task<QNetworkReply*> start(QNetworkRequest request, QByteArray verb = "GET", QByteArray body = {},
                                      HttpLimits limits = {});

    // The whole exchange. Any HTTP answer (3xx, 4xx and 5xx included) is a response; a transport failure throws
    // TlsError, ConnectionError (HttpTimeoutError for a bound) or ResponseTooLargeError.
    QCoro::Task<HttpResponse> fetch(QNetworkRequest request, QByteArray verb = "GET", QByteArray body = {},
                                    HttpLimits limits = {});

    // Ends a running request at once; its transportFailure is then the cancelled error ("已取消", code cancelled).
    static void cancel(QNetworkReply* reply);

    // Why a finished reply got no HTTP answer (the rule, bound or cancel that aborted it, or Qt's error), or null.
    static std::exception_ptr transportFailure(const QNetworkReply* reply);

  private:
    QString slotKey(const QUrl& url) const;
    QCoro::Task<void> acquireSlot(QString key);
    void releaseSlot(const QString& key);
    void guard(QNetworkReply* reply, const HttpLimits& limits);
    bool isPinned(const QSslCertificate& certificate) const;
    // Fails the reply unless its leaf certificate is pinned; marks it checked when it is.
    void checkPin(QNetworkReply* reply) const;

    SecureHttpConfig config_;
    QNetworkAccessManager* manager_;
    QHash<QString, int> activePerHost_;
    QHash<QString, std::deque<std::shared_ptr<QPromise<void>>>> waiting_;
};

}  // namespace virel
