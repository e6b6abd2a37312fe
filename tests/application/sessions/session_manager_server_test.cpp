// The session manager's health checks against the PostgreSQL, MariaDB and Redis servers of the test script.

#include "app/application/sessions/session_manager.h"
#include "app/core/async/task_future.h"
#include "app/data/adapters/mysql/mysql_adapter.h"
#include "app/data/adapters/postgres/postgres_adapter.h"
#include "app/data/adapters/redis/redis_adapter.h"
#include "tests/application/sessions/fake_session_clock.h"
#include "tests/data/adapters/mysql/support/mysql_test_env.h"
#include "tests/data/adapters/postgres/support/pg_test_env.h"
#include "tests/data/adapters/redis/support/redis_test_env.h"
#include "tests/support/coro.h"

#include <functional>
#include <optional>

namespace virel::test {
namespace {

using namespace std::chrono_literals;

// The real health check, with its answers recorded so the test can wait for them.
class SessionManagerPostgresTest : public PostgresAdapterTest {
  protected:
    std::shared_ptr<FakeSessionClock> clock = std::make_shared<FakeSessionClock>();
    // The checks asked, as they start (light or full), and their answers, as they end.
    std::vector<bool> asked;
    std::vector<bool> answers;
    SessionManager manager{SessionManagerOptions{
        clock, [this](SessionHandle handle, bool light) { return recordedPing(std::move(handle), light); }}};

    // A ready PostgreSQL session over the adapter.
    std::shared_ptr<const LiveSession> readySession(SessionHandle handle) {
        Asset asset;
        asset.id = QStringLiteral("pg");
        asset.type = AssetType::postgres;
        auto session = manager.open(asset, SessionKind::postgres);
        manager.setStatus(session->id, LiveSessionStatus::ready, std::nullopt, std::move(handle));
        return session;
    }

    QCoro::Task<bool> recordedPing(SessionHandle handle, bool light) {
        asked.push_back(light);
        QCoro::Task<bool> answer = pingSessionHandle(std::move(handle), light);
        const bool alive = co_await std::move(answer);
        answers.push_back(alive);
        co_return alive;
    }
};

// A manager with the program's own health check, and a ready session over the given adapter.
class ProgramPingManager {
  protected:
    std::shared_ptr<FakeSessionClock> clock = std::make_shared<FakeSessionClock>();
    SessionManager manager{SessionManagerOptions{clock, {}}};

    std::shared_ptr<const LiveSession> readySession(SessionKind kind, SessionHandle handle) {
        Asset asset;
        asset.id = QStringLiteral("db");
        asset.type = kind == SessionKind::mysql ? AssetType::mysql : AssetType::redis;
        auto session = manager.open(asset, kind);
        manager.setStatus(session->id, LiveSessionStatus::ready, std::nullopt, std::move(handle));
        return session;
    }

    // Both checks pass on the live connection; once dropConnection has the server drop it, the light check
    // (which asks no server) keeps the session ready and the full one marks it disconnected.
    void expectOnlyTheFullCheckSeesTheDrop(const std::shared_ptr<const LiveSession>& session, SessionHandle handle,
                                           const std::function<void()>& dropConnection) {
        await(manager.probeSession(session->id));
        EXPECT_EQ(session->status, LiveSessionStatus::ready);
        EXPECT_TRUE(await(manager.pingHandle(std::move(handle), false)));

        dropConnection();
        await(manager.probeSession(session->id, true));
        EXPECT_EQ(session->status, LiveSessionStatus::ready) << "the light check asks no server";
        await(manager.probeSession(session->id));
        EXPECT_EQ(session->status, LiveSessionStatus::error);
        EXPECT_EQ(session->error, QStringLiteral("连接已断开"));
        manager.closeAll();
    }
};

class SessionManagerMysqlTest : public MysqlAdapterTest, public ProgramPingManager {};

// Against the password server, without flushing it: the test touches no key and no counter.
class SessionManagerRedisTest : public ::testing::Test, public ProgramPingManager {
  protected:
    RedisServerEnv env = RedisServerEnv::load();
};

TEST_F(SessionManagerPostgresTest, ABusySessionStaysReadyThroughTheCheckAfterItsActivation) {
    std::shared_ptr<PostgresAdapter> busy = connectedAdapter();
    auto session = readySession(busy);

    const QString marker = uniqueName(QStringLiteral("busy_"));
    QFuture<VirelQueryResult> sleeping = toFuture(busy->query(heldStatement(marker), std::nullopt, 10));
    waitForRunning(marker, 1);

    manager.activate(session->id);
    clock->advance(SessionManager::activationCheckDelay);
    ASSERT_TRUE(waitUntil([&] { return !answers.empty(); }, 60000));
    EXPECT_TRUE(answers.front());
    EXPECT_EQ(session->status, LiveSessionStatus::ready);
    EXPECT_FALSE(session->error.has_value());

    // The statement itself was left alone: let go, it completes.
    releaseHeld();
    const VirelQueryResult result = await(sleeping);
    EXPECT_EQ(result.rows.size(), 1);
    EXPECT_EQ(session->status, LiveSessionStatus::ready);
    manager.close(session->id);
}

TEST_F(SessionManagerPostgresTest, AClosedConnectionFailsTheCheckAndInterruptReconnects) {
    std::shared_ptr<PostgresAdapter> pg = connectedAdapter();
    auto session = readySession(pg);

    QCoro::Task<void> interrupting = manager.interruptHandle(pg);
    await(std::move(interrupting));
    await(manager.probeSession(session->id));
    EXPECT_EQ(session->status, LiveSessionStatus::ready);

    await(pg->close());
    await(manager.probeSession(session->id));
    EXPECT_EQ(session->status, LiveSessionStatus::error);
    EXPECT_EQ(session->error, QStringLiteral("连接已断开"));
}

TEST_F(SessionManagerPostgresTest, TheIdleProbeLeavesAReconnectingAdapterAloneUntilItIsBack) {
    std::shared_ptr<PostgresAdapter> pg = connectedAdapter();
    auto session = readySession(pg);
    // Another tab is active, so the idle probe reaches the database one.
    Asset other;
    other.id = QStringLiteral("files");
    other.type = AssetType::host;
    auto active = manager.open(other, SessionKind::sftp);
    ASSERT_EQ(manager.activeId(), active->id);

    // "停止" drops the connection and reconnects; the adapter says so until the new connection is in place.
    QCoro::Task<void> interrupting = manager.interruptHandle(pg);
    ASSERT_TRUE(pg->isReconnecting());
    clock->advance(SessionManager::idleProbeInterval);
    EXPECT_TRUE(asked.empty()) << "a reconnecting adapter is not checked";
    EXPECT_EQ(session->status, LiveSessionStatus::ready);

    await(std::move(interrupting));
    ASSERT_FALSE(pg->isReconnecting());
    clock->advance(SessionManager::idleProbeInterval);
    ASSERT_TRUE(waitUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(asked, std::vector<bool>{true}) << "one light check, once it is back";
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(session->status, LiveSessionStatus::ready);
    manager.closeAll();
}

// The manager's own health check (pingSessionHandle) reaches each database adapter's ping: a light check does
// not contact the server, a full one does, so a connection the server dropped fails only the full one.
TEST_F(SessionManagerMysqlTest, ChecksReachTheMysqlAdaptersPing) {
    std::shared_ptr<MysqlAdapter> mysql = connectAdapter();
    auto session = readySession(SessionKind::mysql, mysql);
    expectOnlyTheFullCheckSeesTheDrop(session, mysql,
                                      [&] { admin(QStringLiteral("KILL ") + QString::number(connectionId(*mysql))); });
    await(mysql->close());
}

TEST_F(SessionManagerRedisTest, ChecksReachTheRedisAdaptersPing) {
    auto redis = std::make_shared<RedisAdapter>();
    await(redis->connect(env.host, env.password, env.port));
    auto session = readySession(SessionKind::redis, redis);
    const QVariant id = await(redis->command({QStringLiteral("CLIENT"), QStringLiteral("ID")}));
    expectOnlyTheFullCheckSeesTheDrop(session, redis, [&] {
        RawRedis raw(env.host, env.port, env.password);
        raw.call({"CLIENT", "KILL", "ID", QByteArray::number(id.toLongLong())});
    });
    await(redis->close());
}

}  // namespace
}  // namespace virel::test
