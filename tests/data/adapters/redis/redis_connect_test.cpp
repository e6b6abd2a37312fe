#include "app/core/logging/virel_logger.h"
#include "app/data/adapters/db/db_worker_connection.h"
#include "app/data/adapters/redis/redis_errors.h"
#include "tests/data/adapters/redis/support/redis_test_env.h"
#include "tests/support/failure_code.h"
#include "tests/support/log_history.h"

namespace virel::test {
namespace {

class RedisConnectTest : public RedisAdapterTest {};

TEST_F(RedisConnectTest, ConnectsWithThePasswordAndAnswersInTheClientsTypes) {
    clearLogHistory();
    connectWithPassword();
    EXPECT_TRUE(adapter->isConnected());
    EXPECT_EQ(countLogged(QStringLiteral("Redis connecting %1:%2").arg(env.host).arg(env.port)), 1);
    for (const LogEntry& e : logHistory()) EXPECT_FALSE(e.message.contains(env.password));

    // PONG and OK are status replies in RESP2: they arrive as text like bulk strings.
    EXPECT_EQ(run({QStringLiteral("PING")}), QVariant(QStringLiteral("PONG")));
    EXPECT_EQ(run({QStringLiteral("SET"), QStringLiteral("k"), QStringLiteral("值")}), QVariant(QStringLiteral("OK")));
    EXPECT_EQ(run({QStringLiteral("GET"), QStringLiteral("k")}), QVariant(QStringLiteral("值")));
    EXPECT_EQ(run({QStringLiteral("INCR"), QStringLiteral("n")}), QVariant(qlonglong(1)));
    EXPECT_FALSE(run({QStringLiteral("GET"), QStringLiteral("missing")}).isValid());
    EXPECT_EQ(run({QStringLiteral("RPUSH"), QStringLiteral("l"), QStringLiteral("a"), QStringLiteral("b")}),
              QVariant(qlonglong(2)));
    EXPECT_EQ(run({QStringLiteral("LRANGE"), QStringLiteral("l"), QStringLiteral("0"), QStringLiteral("-1")}),
              QVariant(QVariantList{QStringLiteral("a"), QStringLiteral("b")}));
    // A failed command inside EXEC is an item of the reply, not a failure of EXEC.
    run({QStringLiteral("MULTI")});
    run({QStringLiteral("INCR"), QStringLiteral("k")});
    run({QStringLiteral("GET"), QStringLiteral("k")});
    const QVariantList exec = run({QStringLiteral("EXEC")}).toList();
    ASSERT_EQ(exec.size(), 2);
    EXPECT_TRUE(exec[0].toString().startsWith(QLatin1String("ERR value is not an integer")));
    EXPECT_EQ(exec[1], QVariant(QStringLiteral("值")));
}

TEST_F(RedisConnectTest, ErrorRepliesArePassedOnUnchangedAndTheConnectionGoesOn) {
    connectWithPassword();
    run({QStringLiteral("RPUSH"), QStringLiteral("l"), QStringLiteral("a")});
    QString message;
    EXPECT_EQ(failureCode(adapter->command({QStringLiteral("GET"), QStringLiteral("l")}), &message),
              rediscode::replyError);
    EXPECT_EQ(message, QStringLiteral("WRONGTYPE Operation against a key holding the wrong kind of value"));
    EXPECT_EQ(failureCode(adapter->command({QStringLiteral("NOSUCHCOMMAND")}), &message), rediscode::replyError);
    EXPECT_TRUE(message.startsWith(QLatin1String("ERR unknown command 'NOSUCHCOMMAND'"))) << message.toStdString();
    EXPECT_EQ(run({QStringLiteral("PING")}), QVariant(QStringLiteral("PONG")));
}

TEST_F(RedisConnectTest, AConnectionTheServerDroppedFailsEveryCommandUntilAnInterrupt) {
    connectWithPassword();
    const QByteArray id = QByteArray::number(run({QStringLiteral("CLIENT"), QStringLiteral("ID")}).toLongLong());
    raw->call({"CLIENT", "KILL", "ID", id});
    for (int i = 0; i < 2; ++i) {
        QString message;
        EXPECT_EQ(failureCode(adapter->command({QStringLiteral("PING")}), &message), rediscode::ioError);
        EXPECT_EQ(message, QStringLiteral("Server closed the connection"));
    }
    await(adapter->interrupt());
    EXPECT_EQ(run({QStringLiteral("PING")}), QVariant(QStringLiteral("PONG")));
}

TEST_F(RedisConnectTest, AnAuthErrorFailsTheConnectAndLeavesNothingOpen) {
    const qlonglong clientsBefore = raw->infoField(QStringLiteral("clients"), QStringLiteral("connected_clients"));
    const qlonglong openClientsBefore =
        rawOpen->infoField(QStringLiteral("clients"), QStringLiteral("connected_clients"));
    const struct {
        const char* what;
        int port;
        QString password;
        QString messageStart;
    } rows[] = {
        {"wrong password", env.port, QStringLiteral("wrong"), QStringLiteral("WRONGPASS")},
        {"password for a server without one", env.openPort, QStringLiteral("secret"),
         QStringLiteral("ERR AUTH <password> called without any password configured")},
    };
    for (const auto& r : rows) {
        QString message;
        EXPECT_EQ(failureCode(adapter->connect(env.host, r.password, r.port), &message), rediscode::replyError)
            << r.what;
        EXPECT_TRUE(message.startsWith(r.messageStart)) << r.what << ": " << message.toStdString();
        EXPECT_FALSE(adapter->isConnected()) << r.what;
        EXPECT_EQ(failureText(adapter->command({QStringLiteral("PING")})),
                  QStringLiteral("Bad state: Redis not connected"));
        EXPECT_FALSE(await(adapter->ping(true)));
    }
    EXPECT_EQ(raw->infoField(QStringLiteral("clients"), QStringLiteral("connected_clients")), clientsBefore);
    EXPECT_EQ(rawOpen->infoField(QStringLiteral("clients"), QStringLiteral("connected_clients")), openClientsBefore);
}

TEST_F(RedisConnectTest, AnEmptyPasswordSendsNoAuth) {
    const std::optional<QString> passwords[] = {std::nullopt, QString(), QStringLiteral("")};
    for (const auto& password : passwords) {
        await(adapter->connect(env.host, password, env.openPort));
        EXPECT_EQ(run({QStringLiteral("PING")}), QVariant(QStringLiteral("PONG")));
    }
    EXPECT_EQ(rawOpen->commandCalls(QStringLiteral("ping")), 3);
    EXPECT_EQ(rawOpen->commandCalls(QStringLiteral("auth")), 0);
    // The same counter does see the AUTH of a connect with a password.
    await(adapter->connect(env.host, env.password, env.port));
    EXPECT_EQ(raw->commandCalls(QStringLiteral("auth")), 1);
}

TEST_F(RedisConnectTest, AServerThatIsNotThereFailsToConnect) {
    FakeRedisPeer gone;
    const int port = gone.port();
    gone.stop();
    QString message;
    EXPECT_EQ(failureCode(adapter->connect(env.host, std::nullopt, port), &message), rediscode::connectFailed);
    EXPECT_EQ(message, QStringLiteral("Connection refused"));
    EXPECT_FALSE(adapter->isConnected());
}

TEST_F(RedisConnectTest, CloseEndsTheConnectionAndKeepsWhereItWent) {
    connectWithPassword();
    const qlonglong clients = raw->infoField(QStringLiteral("clients"), QStringLiteral("connected_clients"));
    await(adapter->close());
    EXPECT_FALSE(adapter->isConnected());
    // The server counts the client gone once it has read the close, a moment after ours.
    EXPECT_TRUE(waitUntil(
        [&] { return raw->infoField(QStringLiteral("clients"), QStringLiteral("connected_clients")) == clients - 1; },
        kEventWaitMs));
    EXPECT_EQ(failureText(adapter->command({QStringLiteral("PING")})),
              QStringLiteral("Bad state: Redis not connected"));
    EXPECT_FALSE(await(adapter->ping(false)));
    await(adapter->close());  // twice is harmless
    // Host, port and password stay: an interrupt opens the connection again.
    await(adapter->interrupt());
    EXPECT_EQ(run({QStringLiteral("PING")}), QVariant(QStringLiteral("PONG")));
}

// A peer that accepts and never answers held the login's read, its thread and its socket, until the peer let
// go minutes later. The login is bounded on its own socket: it fails, and the connection is gone.
TEST_F(RedisConnectTest, ALoginThatGetsNoAnswerEndsAtTheConnectBound) {
    using namespace std::chrono_literals;
    FakeRedisPeer peer;
    peer.hold(true);
    RedisLimits limits;
    limits.connect = 300ms;
    RedisAdapter silent(limits);
    EXPECT_EQ(failureText(silent.connect(env.host, QStringLiteral("pw"), peer.port())),
              QStringLiteral("VirelException(redis_io_error): 连接超时"));
    EXPECT_EQ(peer.commandsSeen(), 1);
    EXPECT_TRUE(waitUntil([&] { return peer.disconnections() == 1; }, kEventWaitMs));
    EXPECT_TRUE(DbWorkerConnection::waitUntilAllClosed(std::chrono::seconds(15)));
    EXPECT_FALSE(silent.isConnected());
}

TEST_F(RedisConnectTest, ACloseWhileConnectingWins) {
    FakeRedisPeer peer;
    peer.hold(true);
    QCoro::Task<void> connecting = adapter->connect(env.host, QStringLiteral("pw"), peer.port());
    ASSERT_TRUE(waitUntil([&] { return peer.commandsSeen() == 1; }, kEventWaitMs));  // the AUTH waits for its reply
    await(adapter->close());
    peer.hold(false);
    // The connection it made is closed, not installed behind the close.
    EXPECT_EQ(failureCode(std::move(connecting)), QStringLiteral("cancelled"));
    EXPECT_FALSE(adapter->isConnected());
}

}  // namespace
}  // namespace virel::test
