#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>

namespace virel::test {

struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
    QString sha256;  // lower-case hex of the DER bytes, as a pin is written
};

// A fresh self-signed certificate for 127.0.0.1, made with the openssl tool. Fails the test when it cannot.
TestCertificate makeSelfSignedCertificate();

// A minimal HTTPS/1.1 server on loopback: answers every request with 200 "hello" or the raw bytes the test sets
// (at once, or once the test lets go of the answers it holds), keeps connections alive, and counts what it sees
// so tests can prove what the client did or did not send.
class HttpsTestServer : public QTcpServer {
  public:
    explicit HttpsTestServer(TestCertificate certificate);

    // Keeps every answer back from now on, until releaseAnswers(); then answers at once again.
    void holdAnswers() { holding_ = true; }
    void releaseAnswers();
    // The bytes written for every request from now on: a whole HTTP answer, or the start of one that stalls.
    void setAnswer(QByteArray raw) { answer_ = std::move(raw); }
    // Closes each connection once its answer is written: a body shorter than its Content-Length is then cut.
    void setCloseAfterAnswer(bool close) { closeAfterAnswer_ = close; }

    quint16 port() const { return serverPort(); }
    int connections() const { return connections_; }
    int handshakes() const { return handshakes_; }
    qint64 requestBytes() const { return requestBytes_; }
    int requests() const { return requests_; }
    int maxInFlight() const { return maxInFlight_; }

  protected:
    void incomingConnection(qintptr descriptor) override;

  private:
    void onData(QTcpSocket* socket, QByteArray& buffer);
    void answer(const QPointer<QTcpSocket>& socket);

    TestCertificate certificate_;
    QByteArray answer_ = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello";
    bool closeAfterAnswer_ = false;
    bool holding_ = false;
    QList<QPointer<QTcpSocket>> held_;
    int connections_ = 0;
    int handshakes_ = 0;
    qint64 requestBytes_ = 0;
    int requests_ = 0;
    int inFlight_ = 0;
    int maxInFlight_ = 0;
};

// Accepts TCP connections and never says a word: a TLS handshake with it never completes.
class SilentTcpServer : public QTcpServer {
  public:
    SilentTcpServer();
    quint16 port() const { return serverPort(); }
    int connections() const { return static_cast<int>(sockets_.size()); }

  protected:
    void incomingConnection(qintptr descriptor) override;

  private:
    QList<QPointer<QTcpSocket>> sockets_;
};

}  // namespace virel::test
