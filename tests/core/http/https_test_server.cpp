/*
 * Runs loopback servers inside the test's own event loop, so HTTP clients can be tested against
 * real sockets. A connection is wrapped in TLS, its bytes gather in a buffer of its own, and each
 * complete request head is counted and then answered or held back. releaseAnswers() later sends
 * what was held. The servers work through Qt signals, so the thread that owns them must keep its
 * event loop turning.
 */
#include "tests/core/http/https_test_server.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace virel::test {

TestCertificate makeSelfSignedCertificate() {
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("key.pem")), cert = dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    // The key is written without a passphrase so that it loads unattended. The address is also
    // given as a subjectAltName, where clients look when they match an IP address.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    openssl.waitForFinished(30000);
    EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    QFile certFile(cert), keyFile(key);
    EXPECT_TRUE(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    TestCertificate t;
    t.certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
    t.key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    EXPECT_FALSE(t.certificate.isNull());
    EXPECT_FALSE(t.key.isNull());
    // Taken over the DER form: 32 bytes, so 64 hex digits without separators.
    t.sha256 = QString::fromLatin1(t.certificate.digest(QCryptographicHash::Sha256).toHex());
    return t;
}

HttpsTestServer::HttpsTestServer(TestCertificate certificate) : certificate_(std::move(certificate)) {
    // Port 0 lets the system pick a free one, so servers in parallel tests do not collide; port()
    // tells which.
    EXPECT_TRUE(listen(QHostAddress::LocalHost, 0));
}

void HttpsTestServer::releaseAnswers() {
    holding_ = false;
    // The list is emptied before the first answer goes out, so no request can be answered twice.
    for (const QPointer<QTcpSocket>& socket : std::exchange(held_, {})) answer(socket);
}

void HttpsTestServer::answer(const QPointer<QTcpSocket>& socket) {
    // Counted down before the null check: a request whose client has gone is no longer in flight
    // either.
    --inFlight_;
    if (!socket) return;
    socket->write(answer_);
    // Qt sends the bytes still waiting to be written before it closes the connection.
    if (closeAfterAnswer_) socket->disconnectFromHost();
}

void HttpsTestServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Counted before TLS starts, so a client that gives up during the handshake shows as a
    // connection without a handshake.
    ++connections_;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate_.certificate);
    tls.setPrivateKey(certificate_.key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    // The certificate and key must be in place before startServerEncryption() below begins the
    // handshake.
    socket->setSslConfiguration(tls);
    // Owned by the readyRead slot, so a partial request is kept between reads and freed along with
    // the connection.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::encrypted, this, [this] { ++handshakes_; });
    connect(socket, &QIODevice::readyRead, this, [this, socket, buffer] { onData(socket, *buffer); });
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QAbstractSocket::errorOccurred, socket, [socket] { socket->close(); });
    socket->startServerEncryption();
}

void HttpsTestServer::onData(QTcpSocket* socket, QByteArray& buffer) {
    const QByteArray data = socket->readAll();
    requestBytes_ += data.size();
    buffer += data;
    // One read may bring half a head or several at once, so the loop takes out each one that ends
    // in a blank line and leaves the rest. Content-Length is not looked at: body bytes wait in the
    // buffer and go with the next head.
    for (qsizetype end; (end = buffer.indexOf("\r\n\r\n")) >= 0;) {
        buffer.remove(0, end + 4);
        ++requests_;
        // Raised before answering, so the peak is at least 1 even without holding; three requests
        // held together make it 3.
        maxInFlight_ = std::max(maxInFlight_, ++inFlight_);
        if (holding_) {
            // One entry per request, so a socket that sent two is listed twice and gets two
            // answers.
            held_.append(socket);
        } else {
            answer(socket);
        }
    }
}

SilentTcpServer::SilentTcpServer() { EXPECT_TRUE(listen(QHostAddress::LocalHost, 0)); }

void SilentTcpServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (socket->setSocketDescriptor(descriptor)) {
        // Kept open with no slot connected, so the client's bytes go unanswered. Entries are not
        // removed, which makes the list's size the total accepted so far.
        sockets_.append(socket);
    } else {
        delete socket;
    }
}

}  // namespace virel::test
