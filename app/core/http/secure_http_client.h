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
// - a certificate that fails validation is always refused: no error is ever ignored;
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
    // pinning. A transport failure later shows in transportFailure(reply).
    QCoro::Task<QNetworkReply*> start(QNetworkRequest request, QByteArray verb = "GET", QByteArray body = {});

    // The whole exchange. Any HTTP answer (4xx and 5xx included) is a response; a transport failure throws
    // TlsError or ConnectionError.
    QCoro::Task<HttpResponse> fetch(QNetworkRequest request, QByteArray verb = "GET", QByteArray body = {});

    // Why a finished reply got no HTTP answer (the rule or time-out that aborted it, or Qt's error), or null.
    static std::exception_ptr transportFailure(const QNetworkReply* reply);

  private:
    QString slotKey(const QUrl& url) const;
    QCoro::Task<void> acquireSlot(QString key);
    void releaseSlot(const QString& key);
    void guard(QNetworkReply* reply);
    bool isPinned(const QSslCertificate& certificate) const;
    // Fails the reply unless its leaf certificate is pinned; marks it checked when it is.
    void checkPin(QNetworkReply* reply) const;

    SecureHttpConfig config_;
    QNetworkAccessManager* manager_;
    QHash<QString, int> activePerHost_;
    QHash<QString, std::deque<std::shared_ptr<QPromise<void>>>> waiting_;
};

}  // namespace virel
