#pragma once

#include "app/core/errors/virel_exception.h"
#include "app/data/adapters/redis/redis_adapter.h"
#include "tests/support/coro.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

struct redisContext;

namespace virel::test {

// How long a test waits for something the server or the adapter is about to do: generous, as a loaded CI
// machine may be slow, and never spent when the event comes.
inline constexpr int kEventWaitMs = 30000;

// The two test servers that scripts/test starts (scripts/lib/servers/redis.sh). A missing variable fails the
// test.
struct RedisServerEnv {
    QString host;
    int port = 0;  // requires the password
    QString password;
    int openPort = 0;  // no password

    static RedisServerEnv load();
};

// A plain hiredis client of the test's own, to see what the server holds and counts independently of the
// adapter. Bulk strings and statuses come back as their exact bytes (QByteArray), integers as qlonglong, nil
// as a null QVariant, arrays as QVariantList; an error reply throws std::runtime_error with its text.
class RawRedis {
  public:
    RawRedis(const QString& host, int port, const QString& password = {});
    ~RawRedis();
    RawRedis(const RawRedis&) = delete;
    RawRedis& operator=(const RawRedis&) = delete;

    QVariant call(const QList<QByteArray>& arguments);
    qlonglong integer(const QList<QByteArray>& arguments);
    // The calls of one command since the last CONFIG RESETSTAT, from INFO commandstats ("get", "client|kill").
    qlonglong commandCalls(const QString& name);
    // One numeric field of INFO (blocked_clients, connected_clients).
    qlonglong infoField(const QString& section, const QString& field);

  private:
    redisContext* context_ = nullptr;
};

// The error text of whatever the task fails with, or "" when it succeeds.
template <typename T>
QString failureText(QCoro::Task<T> task) {
    try {
        await(std::move(task));
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return {};
}

// A peer on loopback that speaks just enough RESP2 to accept a connection: AUTH and every other command get
// "+OK", PING "+PONG". While holding, it answers nothing, so that a connect can be caught half way.
class FakeRedisPeer : public QObject {
  public:
    FakeRedisPeer();
    int port() const { return server_.serverPort(); }
    void hold(bool on);
    // The next command but AUTH and PING gets these bytes as its reply, whatever they are.
    void answerNext(QByteArray bytes) { answer_ = std::move(bytes); }
    // Connections the client closed.
    int disconnections() const { return disconnections_; }
    // Commands received so far, over all connections.
    int commandsSeen() const { return seen_; }
    int connections() const { return connections_; }
    void stop();

  private:
    void serve(QTcpSocket* socket);
    QTcpServer server_;
    bool holding_ = false;
    int seen_ = 0;
    int connections_ = 0;
    int disconnections_ = 0;
    QByteArray answer_;
    QList<QPair<QTcpSocket*, QByteArray>> held_;
};

// Both servers flushed and their counters reset; an adapter with the default limits, closed afterwards.
class RedisAdapterTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    void connectWithPassword();
    QVariant run(const QStringList& arguments);

    RedisServerEnv env;
    std::unique_ptr<RawRedis> raw;      // the password server
    std::unique_ptr<RawRedis> rawOpen;  // the server without a password
    std::unique_ptr<RedisAdapter> adapter;
};

}  // namespace virel::test
