#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace virel::test {

// A loopback listener that accepts connections and answers nothing, until release(): from then on it passes
// the bytes of every connection, held or new, to and from the upstream server. A peer that stalls and later
// comes to life, for the time limits of connects.
class StallingProxy {
  public:
    StallingProxy(QString upstreamHost, int upstreamPort)
        : upstreamHost_(std::move(upstreamHost)), upstreamPort_(upstreamPort) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* client = server_.nextPendingConnection()) {
                ++accepted_;
                held_.push_back(client);
                if (released_) forward(client);
            }
        });
    }

    int port() const { return server_.serverPort(); }
    int accepted() const { return accepted_; }
    // Connections whose client end is still open.
    int open() const {
        int n = 0;
        for (QTcpSocket* c : held_) n += c->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        return n;
    }

    void release() {
        released_ = true;
        for (QTcpSocket* client : held_) forward(client);
    }

  private:
    void forward(QTcpSocket* client) {
        auto* upstream = new QTcpSocket(client);
        QObject::connect(upstream, &QTcpSocket::connected, client, [client, upstream] {
            upstream->write(client->readAll());
            QObject::connect(client, &QTcpSocket::readyRead, upstream,
                             [client, upstream] { upstream->write(client->readAll()); });
            QObject::connect(upstream, &QTcpSocket::readyRead, client,
                             [client, upstream] { client->write(upstream->readAll()); });
            QObject::connect(client, &QTcpSocket::disconnected, upstream, &QTcpSocket::disconnectFromHost);
            QObject::connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        });
        upstream->connectToHost(upstreamHost_, quint16(upstreamPort_));
    }

    QString upstreamHost_;
    int upstreamPort_;
    QTcpServer server_;
    // Children of the server: they go with it.
    std::vector<QTcpSocket*> held_;
    int accepted_ = 0;
    bool released_ = false;
};

}  // namespace virel::test
