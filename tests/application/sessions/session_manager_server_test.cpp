// The session manager's health checks against the PostgreSQL server of the test script.

#include "app/application/sessions/session_manager.h"
#include "app/core/async/task_future.h"
#include "app/data/adapters/postgres/postgres_adapter.h"
#include "tests/application/sessions/fake_session_clock.h"
#include "tests/data/adapters/postgres/support/pg_test_env.h"
#include "tests/support/coro.h"

#include <optional>

namespace virel::test {
namespace {

using namespace std::chrono_literals;

// The real health check, with its answers recorded so the test can wait for them.
class SessionManagerPostgresTest : public PostgresAdapterTest {
  protected:
    std::shared_ptr<FakeSessionClock> clock = std::make_shared<FakeSessionClock>();
    std::vector<bool> answers;
    SessionManager manager{SessionManagerOptions{
        clock, [this](SessionHandle handle, bool light) { return recordedPing(std::move(handle), light); }}};

    QCoro::Task<bool> recordedPing(SessionHandle handle, bool light) {
        QCoro::Task<bool> answer = pingSessionHandle(std::move(handle), light);
        const bool alive = co_await std::move(answer);
        answers.push_back(alive);
        co_return alive;
    }
};

TEST_F(SessionManagerPostgresTest, ABusySessionStaysReadyThroughTheCheckAfterItsActivation) {
    std::shared_ptr<PostgresAdapter> busy = connectedAdapter();
    Asset asset;
    asset.id = QStringLiteral("pg");
    asset.type = AssetType::postgres;
    auto session = manager.open(asset, SessionKind::postgres);
    manager.setStatus(session->id, LiveSessionStatus::ready, std::nullopt, busy);

    const QString marker = uniqueName(QStringLiteral("busy_"));
    QFuture<VirelQueryResult> sleeping =
        toFuture(busy->query(QStringLiteral("SELECT pg_sleep(5) AS ") + marker, std::nullopt, 10));
    waitForRunning(marker, 1);

    manager.activate(session->id);
    clock->advance(SessionManager::activationCheckDelay);
    ASSERT_TRUE(waitUntil([&] { return !answers.empty(); }, 60000));
    EXPECT_TRUE(answers.front());
    EXPECT_EQ(session->status, LiveSessionStatus::ready);
    EXPECT_FALSE(session->error.has_value());

    // The statement itself was left alone.
    const VirelQueryResult result = await(sleeping);
    EXPECT_EQ(result.rows.size(), 1);
    EXPECT_EQ(session->status, LiveSessionStatus::ready);
    manager.close(session->id);
}

TEST_F(SessionManagerPostgresTest, AClosedConnectionFailsTheCheckAndInterruptReconnects) {
    std::shared_ptr<PostgresAdapter> pg = connectedAdapter();
    Asset asset;
    asset.id = QStringLiteral("pg");
    asset.type = AssetType::postgres;
    auto session = manager.open(asset, SessionKind::postgres);
    manager.setStatus(session->id, LiveSessionStatus::ready, std::nullopt, pg);

    QCoro::Task<void> interrupting = manager.interruptHandle(pg);
    await(std::move(interrupting));
    await(manager.probeSession(session->id));
    EXPECT_EQ(session->status, LiveSessionStatus::ready);

    await(pg->close());
    await(manager.probeSession(session->id));
    EXPECT_EQ(session->status, LiveSessionStatus::error);
    EXPECT_EQ(session->error, QStringLiteral("连接已断开"));
}

}  // namespace
}  // namespace virel::test
