#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <stdexcept>

namespace virel::test {

// A server on loopback that greets every connection as MariaDB would (protocol 10, mysql_native_password, TLS
// offered or not) and then never answers: the client's TLS handshake or login waits for good. Records what each
// connection sent.
class StallingMysqlServer : public QObject {
  public:
    explicit StallingMysqlServer(bool offersTls) : offersTls_(offersTls) {
        if (!server_.listen(QHostAddress::LocalHost)) throw std::runtime_error("stalling server cannot listen");
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++accepted_;
                socket->write(greeting());
                QObject::connect(socket, &QTcpSocket::readyRead, this,
                                 [this, socket] { received_ += socket->readAll(); });
                QObject::connect(socket, &QTcpSocket::disconnected, this, [this] { ++closedByClient_; });
            }
        });
    }
    int port() const { return server_.serverPort(); }
    int accepted() const { return accepted_; }
    int closedByClient() const { return closedByClient_; }
    // Everything the clients sent, all connections together.
    const QByteArray& received() const { return received_; }

  private:
    QByteArray greeting() const {
        const quint32 caps = 0x00000001    // long password
                             | 0x00000008  // connect with a database
                             | 0x00000200  // protocol 4.1
                             | 0x00002000  // transactions
                             | 0x00008000  // secure connection
                             | 0x00010000  // multi statements
                             | 0x00020000  // multi results
                             | 0x00080000  // plugin auth
                             | (offersTls_ ? 0x00000800u : 0u);
        QByteArray p;
        p += char(10);
        p += QByteArray("5.5.5-10.11.0-MariaDB") + '\0';
        p += QByteArray("\x07\x00\x00\x00", 4);  // connection id
        p += QByteArray("abcdefgh") + '\0';      // first part of the scramble
        p += char(caps & 0xff);
        p += char((caps >> 8) & 0xff);
        p += char(45);                   // utf8mb4_general_ci
        p += QByteArray("\x02\x00", 2);  // autocommit
        p += char((caps >> 16) & 0xff);
        p += char((caps >> 24) & 0xff);
        p += char(21);  // length of the scramble
        p += QByteArray(10, '\0');
        p += QByteArray("ijklmnopqrst") + '\0';
        p += QByteArray("mysql_native_password") + '\0';
        QByteArray packet;
        packet += char(p.size() & 0xff);
        packet += char((p.size() >> 8) & 0xff);
        packet += char((p.size() >> 16) & 0xff);
        packet += char(0);  // sequence
        return packet + p;
    }

    bool offersTls_;
    QTcpServer server_;
    int accepted_ = 0;
    int closedByClient_ = 0;
    QByteArray received_;
};

}  // namespace virel::test
