#include "app/core/logging/virel_logger.h"
#include "tests/data/adapters/redis/support/redis_test_env.h"
#include "tests/support/failure_code.h"
#include "tests/support/log_history.h"

namespace virel::test {
namespace {

using std::chrono::milliseconds;

class RedisInterruptTest : public RedisAdapterTest {
  protected:
    void SetUp() override {
        RedisAdapterTest::SetUp();
        connectWithPassword();
    }
    // Waits until the server holds a client blocked in a command (BLPOP).
    bool serverHoldsBlockedClient() {
        return waitUntil(
            [this] { return raw->infoField(QStringLiteral("clients"), QStringLiteral("blocked_clients")) == 1; },
            kEventWaitMs);
    }
    QCoro::Task<QVariant> blockingPop(std::optional<QueryCancelToken> token = std::nullopt) {
        return adapter->command({QStringLiteral("BLPOP"), QStringLiteral("queue"), QStringLiteral("0")}, token);
    }
};

TEST_F(RedisInterruptTest, AReplyWhoseCallerTimedOutIsReadAndDropped) {
    adapter->setLimits(RedisLimits{.command = milliseconds(100)});
    QString message;
    EXPECT_EQ(failureCode(blockingPop(), &message), QStringLiteral("timeout"));
    EXPECT_EQ(message, QStringLiteral("Redis 命令超时"));
    adapter->setLimits(RedisLimits{});

    raw->call({"LPUSH", "queue", "theirs"});
    raw->call({"SET", "mine", "own"});
    EXPECT_EQ(run({QStringLiteral("GET"), QStringLiteral("mine")}), QVariant(QStringLiteral("own")));
    // The late BLPOP did take the item: its reply was read and thrown away, not handed on.
    EXPECT_EQ(raw->integer({"LLEN", "queue"}), 0);
    EXPECT_EQ(run({QStringLiteral("ECHO"), QStringLiteral("next")}), QVariant(QStringLiteral("next")));
}

TEST_F(RedisInterruptTest, AReplyWhoseCallerWasCancelledIsReadAndDropped) {
    QueryCancelToken token;
    QCoro::Task<QVariant> pop = blockingPop(token);
    ASSERT_TRUE(serverHoldsBlockedClient());
    token.cancel();
    QString message;
    EXPECT_EQ(failureCode(std::move(pop), &message), QStringLiteral("cancelled"));
    EXPECT_EQ(message, QStringLiteral("已取消"));

    raw->call({"LPUSH", "queue", "theirs"});
    EXPECT_EQ(run({QStringLiteral("ECHO"), QStringLiteral("mine")}), QVariant(QStringLiteral("mine")));
    EXPECT_EQ(raw->integer({"LLEN", "queue"}), 0);
}

TEST_F(RedisInterruptTest, InterruptEndsABlockedCommandAndReconnects) {
    clearLogHistory();
    QCoro::Task<QVariant> pop = blockingPop();
    ASSERT_TRUE(serverHoldsBlockedClient());
    await(adapter->interrupt());
    // BLPOP k 0 never returns by itself: it ended because the connection under it went.
    EXPECT_EQ(failureText(std::move(pop)), QStringLiteral("Bad state: Connection closed"));
    EXPECT_TRUE(adapter->isConnected());
    EXPECT_FALSE(adapter->isReconnecting());
    EXPECT_EQ(run({QStringLiteral("PING")}), QVariant(QStringLiteral("PONG")));
    EXPECT_TRUE(
        waitUntil([this] { return raw->infoField(QStringLiteral("clients"), QStringLiteral("blocked_clients")) == 0; },
                  kEventWaitMs));
    EXPECT_EQ(countLogged(QStringLiteral("Redis connecting %1:%2").arg(env.host).arg(env.port)), 1);
}

TEST_F(RedisInterruptTest, CloseEndsABlockedCommand) {
    QCoro::Task<QVariant> pop = blockingPop();
    ASSERT_TRUE(serverHoldsBlockedClient());
    await(adapter->close());
    EXPECT_EQ(failureText(std::move(pop)), QStringLiteral("Bad state: Connection closed"));
    EXPECT_FALSE(adapter->isConnected());
}

TEST_F(RedisInterruptTest, WhileReconnectingCommandsFailAtOnceAndPingAnswersTrue) {
    await(adapter->close());
    FakeRedisPeer peer;
    await(adapter->connect(env.host, QStringLiteral("pw"), peer.port()));
    peer.hold(true);
    QCoro::Task<void> interrupting = adapter->interrupt();
    ASSERT_TRUE(
        waitUntil([&] { return peer.commandsSeen() == 2; }, kEventWaitMs));  // the second AUTH waits for its reply
    EXPECT_TRUE(adapter->isReconnecting());
    EXPECT_FALSE(adapter->isConnected());
    EXPECT_EQ(failureText(adapter->command({QStringLiteral("PING")})),
              QStringLiteral("Bad state: Redis not connected"));
    EXPECT_TRUE(await(adapter->ping(false)));
    EXPECT_TRUE(await(adapter->ping(true)));
    // A second interrupt while one reconnects starts no reconnect of its own.
    await(adapter->interrupt());
    EXPECT_EQ(peer.connections(), 2);

    peer.hold(false);
    await(std::move(interrupting));
    EXPECT_FALSE(adapter->isReconnecting());
    EXPECT_EQ(run({QStringLiteral("PING")}), QVariant(QStringLiteral("PONG")));

    // A reconnect that fails is only logged; the adapter is then not connected.
    clearLogHistory();
    peer.stop();
    await(adapter->interrupt());
    EXPECT_FALSE(adapter->isConnected());
    EXPECT_FALSE(await(adapter->ping(false)));
    const std::vector<LogEntry> log = logHistory();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().level, LogLevel::warning);
    EXPECT_EQ(log.back().message, QStringLiteral("Redis reconnect after interrupt failed: "
                                                 "VirelException(redis_connect_failed): Connection refused"));
}

TEST_F(RedisInterruptTest, InterruptWithoutAnEarlierConnectDoesNothing) {
    RedisAdapter fresh;
    await(fresh.interrupt());
    EXPECT_FALSE(fresh.isConnected());
    EXPECT_FALSE(fresh.isReconnecting());
}

TEST_F(RedisInterruptTest, PingAsksTheServerOnlyWhenItMustAndTrustsABusyConnection) {
    EXPECT_TRUE(await(adapter->ping(true)));
    EXPECT_EQ(raw->commandCalls(QStringLiteral("ping")), 0);
    EXPECT_TRUE(await(adapter->ping(false)));
    EXPECT_EQ(raw->commandCalls(QStringLiteral("ping")), 1);

    // A command in flight: a PING would wait behind it and miss its limit, yet the connection is healthy.
    QCoro::Task<QVariant> pop = blockingPop();
    ASSERT_TRUE(serverHoldsBlockedClient());
    EXPECT_TRUE(await(adapter->ping(false)));
    EXPECT_EQ(raw->commandCalls(QStringLiteral("ping")), 1);
    raw->call({"LPUSH", "queue", "x"});
    EXPECT_EQ(await(std::move(pop)), QVariant(QVariantList{QStringLiteral("queue"), QStringLiteral("x")}));

    // A connection the server dropped answers false.
    const QByteArray id = QByteArray::number(run({QStringLiteral("CLIENT"), QStringLiteral("ID")}).toLongLong());
    raw->call({"CLIENT", "KILL", "ID", id});
    EXPECT_FALSE(await(adapter->ping(false)));
}

TEST_F(RedisInterruptTest, APingThatGoesUnansweredIsFalseUntilItIsAnswered) {
    await(adapter->close());
    FakeRedisPeer peer;
    await(adapter->connect(env.host, std::nullopt, peer.port()));
    adapter->setLimits(RedisLimits{.ping = milliseconds(50)});
    peer.hold(true);
    EXPECT_FALSE(await(adapter->ping(false)));
    // Its PING is still out, so the connection is not merely busy.
    EXPECT_FALSE(await(adapter->ping(false)));
    EXPECT_TRUE(await(adapter->ping(true)));
    peer.hold(false);
    adapter->setLimits(RedisLimits{});
    // Once the late reply is in, the next check asks again and is answered.
    bool answered = false;
    EXPECT_TRUE(waitUntil(
        [&] {
            if (!answered) answered = await(adapter->ping(false));
            return answered;
        },
        kEventWaitMs));
    EXPECT_EQ(peer.commandsSeen(), 2);
}

}  // namespace
}  // namespace virel::test
