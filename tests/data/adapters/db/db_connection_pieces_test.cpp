/*
 * Exercises the parts that carry a database statement: the length limit on its text, the slot that
 * holds the current connection and reopens it, the worker that runs jobs on its own thread, and
 * the race against a timeout or cancel. The slot tests step a reconnect by hand: the coroutine
 * suspends on the future of a PendingOpen, the test looks at or changes the slot, then finishes
 * the open and awaits the coroutine. The worker test uses a real thread, where a semaphore and the
 * close signal fix the order of events.
 */
#include "app/data/adapters/db/db_connection_slot.h"
#include "app/data/adapters/db/db_statement_race.h"
#include "app/data/adapters/db/db_worker_connection.h"
#include "app/data/adapters/db/sql_text_limit.h"
#include "tests/support/coro.h"
#include "tests/support/failure_code.h"
#include "tests/support/log_history.h"

#include <QPromise>
#include <QThread>

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <memory>
#include <semaphore>

namespace virel::test {
namespace {

TEST(SqlTextLimitTest, RefusesOnlyPastTheLimitCountingCharacters) {
    EXPECT_NO_THROW(checkSqlTextLength(QString(maxSqlTextChars, QLatin1Char('x'))));
    try {
        checkSqlTextLength(QString(maxSqlTextChars + 1, QLatin1Char('x')));
        FAIL() << "accepted a text over the limit";
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("SQL 过长，已拒绝执行"));
    }
    // A character outside the Basic Multilingual Plane counts once, although it takes two code units.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QString wide;
    // The text ends up with twice maxSqlTextChars code units but exactly maxSqlTextChars
    // characters, so a check on size() would refuse it. The single x added below is what goes
    // over.
    for (qsizetype i = 0; i < maxSqlTextChars; ++i) wide += emoji;
    EXPECT_NO_THROW(checkSqlTextLength(wide));
    EXPECT_THROW(checkSqlTextLength(wide + QLatin1Char('x')), ArgumentError);
}

// A connection that only records whether someone closed it.
struct FakeConnection {
    int id = 0;
    bool discarded = false;
};

// An open that the test finishes by hand.
struct PendingOpen {
    std::shared_ptr<QPromise<std::shared_ptr<FakeConnection>>> promise =
        std::make_shared<QPromise<std::shared_ptr<FakeConnection>>>();
    // Goes up when the opener's coroutine runs, so a test can tell that a second reconnect opened
    // nothing.
    int calls = 0;

    // The returned function keeps a pointer to this object, so the PendingOpen must still exist
    // whenever that function is called.
    std::function<QCoro::Task<std::shared_ptr<FakeConnection>>()> opener() {
        promise->start();
        return [this]() -> QCoro::Task<std::shared_ptr<FakeConnection>> {
            ++calls;
            // The future moves into the coroutine's own frame before the wait, so nothing after
            // the co_await reads the lambda's capture.
            QFuture<std::shared_ptr<FakeConnection>> f = promise->future();
            co_return co_await f;
        };
    }
    // The result goes in before finish(), since a finished future takes no more results and
    // finishing is what resumes the waiting coroutine.
    void succeed(int id) {
        promise->addResult(std::make_shared<FakeConnection>(FakeConnection{id}));
        promise->finish();
    }
    // The stored exception is thrown again at the co_await, so the reconnect sees a StateError as
    // if the open itself had thrown it.
    void fail(const QString& why) {
        promise->setException(std::make_exception_ptr(StateError(why)));
        promise->finish();
    }
};

using Slot = DbConnectionSlot<FakeConnection>;
const auto discardIt = [](std::shared_ptr<FakeConnection> c) { c->discarded = true; };

TEST(DbConnectionSlotTest, EmptySlotFailsWithTheNotConnectedText) {
    Slot slot(QStringLiteral("PostgreSQL not connected"));
    try {
        slot.require();
        FAIL();
    } catch (const StateError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Bad state: PostgreSQL not connected"));
    }
    // The epoch passed is the current one, so the slot accepts the connection.
    ASSERT_TRUE(slot.install(std::make_shared<FakeConnection>(FakeConnection{1}), slot.epoch()));
    EXPECT_EQ(slot.require()->id, 1);
    // take() also empties the slot, which is why the next require() throws again.
    EXPECT_EQ(slot.take()->id, 1);
    EXPECT_THROW(slot.require(), StateError);
}

TEST(DbConnectionSlotTest, OneReconnectAtATimeAndItInstallsItsConnection) {
    auto slot = std::make_shared<Slot>(QStringLiteral("X not connected"));
    PendingOpen pending;
    auto open = pending.opener();
    // The coroutine runs as far as the pending open before this call returns, so the slot is
    // already reconnecting on the next line.
    QCoro::Task<void> first = reconnectAfterInterrupt<FakeConnection>(slot, open, discardIt, QStringLiteral("w: "));
    EXPECT_TRUE(slot->isReconnecting());
    EXPECT_THROW(slot->require(), StateError);
    // A second interrupt while the first reconnect runs starts none of its own.
    await(reconnectAfterInterrupt<FakeConnection>(slot, open, discardIt, QStringLiteral("w: ")));
    EXPECT_EQ(pending.calls, 1);

    pending.succeed(7);
    await(std::move(first));
    EXPECT_FALSE(slot->isReconnecting());
    EXPECT_EQ(slot->require()->id, 7);
}

TEST(DbConnectionSlotTest, ACloseDuringTheReconnectKeepsTheNewConnectionOut) {
    auto slot = std::make_shared<Slot>(QStringLiteral("X not connected"));
    PendingOpen pending;
    QCoro::Task<void> reconnect =
        reconnectAfterInterrupt<FakeConnection>(slot, pending.opener(), discardIt, QStringLiteral("w: "));
    // Nothing is installed yet, so null comes back. The reconnecting state ends here, although the
    // open is still pending.
    EXPECT_EQ(slot->beginEpoch(), nullptr);  // the close
    EXPECT_FALSE(slot->isReconnecting());
    pending.succeed(3);
    await(std::move(reconnect));
    // The open did succeed with id 3, but for an epoch that had ended, so it was not installed.
    EXPECT_EQ(slot->current(), nullptr);
    // The connection that arrived too late was closed, not dropped on the floor.
    PendingOpen again;
    // The callback writes through a shared holder, so the test sees the connection whichever copy
    // of the callback runs.
    auto captured = std::make_shared<std::shared_ptr<FakeConnection>>();
    auto keep = [captured](std::shared_ptr<FakeConnection> c) {
        c->discarded = true;
        *captured = c;
    };
    QCoro::Task<void> second = reconnectAfterInterrupt<FakeConnection>(slot, again.opener(), keep, {});
    slot->beginEpoch();
    again.succeed(4);
    await(std::move(second));
    ASSERT_TRUE(*captured);
    EXPECT_TRUE((*captured)->discarded);
    EXPECT_EQ((*captured)->id, 4);
}

TEST(DbConnectionSlotTest, AFailedReconnectIsLoggedAndLeavesNothingConnected) {
    // Drops earlier entries, so that the count of 1 below can only come from this test.
    clearLogHistory();
    auto slot = std::make_shared<Slot>(QStringLiteral("X not connected"));
    PendingOpen pending;
    QCoro::Task<void> reconnect = reconnectAfterInterrupt<FakeConnection>(
        slot, pending.opener(), discardIt, QStringLiteral("X reconnect after interrupt failed: "));
    pending.fail(QStringLiteral("refused"));
    // The await returns normally: the failed open ends up in the log and is not thrown to whoever
    // awaits the reconnect.
    await(std::move(reconnect));
    EXPECT_FALSE(slot->isReconnecting());
    EXPECT_EQ(slot->current(), nullptr);
    EXPECT_EQ(countLogged(QStringLiteral("X reconnect after interrupt failed: Bad state: refused")), 1);
}

TEST(DbWorkerConnectionTest, CloseFailsQueuedJobsAndShutsDownOnTheConnectionThread) {
    std::atomic<Qt::HANDLE> shutdownThread{nullptr};
    auto connection = std::make_unique<DbWorkerConnection>(QStringLiteral("db test"),
                                                           [&] { shutdownThread = QThread::currentThreadId(); });
    std::binary_semaphore started(0);
    std::shared_ptr<DbCloseSignal> signal = connection->closeSignal();

    // The running job waits for the close signal, as a job waiting on a silent server would. When it hears of
    // the close, the queue must already be failed: ending first would let the worker start the next job.
    std::atomic<bool> closedWhenSignalled{false};
    DbWorkerConnection* raw = connection.get();
    QFuture<Qt::HANDLE> running = connection->run([&started, &closedWhenSignalled, raw, signal] {
        started.release();
        pollfd p{signal->fd(), POLLIN, 0};
        // With a timeout of -1 poll waits until the signal comes; a negative result, as after an
        // interrupting signal, starts the wait again.
        while (::poll(&p, 1, -1) < 0) {
        }
        closedWhenSignalled = raw->isClosed();
        return QThread::currentThreadId();
    });
    // Once this returns the first job occupies the worker, so the next one has to queue.
    started.acquire();
    std::atomic<bool> queuedRan{false};
    QFuture<int> queued = connection->run([&queuedRan] {
        queuedRan = true;
        return 1;
    });
    EXPECT_EQ(connection->activeJobs(), 2);

    connection->close();
    EXPECT_TRUE(signal->isRaised());
    try {
        await(queued);
        FAIL() << "a queued job ran after the close";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Connection closed"));
    }
    const Qt::HANDLE jobThread = await(running);
    // The shutdown callback writes shutdownThread, so the test waits for the close to complete
    // before it reads it.
    await(connection->closed());
    EXPECT_FALSE(queuedRan);
    EXPECT_TRUE(closedWhenSignalled);
    EXPECT_EQ(shutdownThread.load(), jobThread);
    // Without this check, running everything on the test's own thread would also satisfy the
    // comparison above.
    EXPECT_NE(jobThread, QThread::currentThreadId());
    EXPECT_EQ(connection->activeJobs(), 0);
    EXPECT_THROW(await(connection->run([] { return 0; })), StateError);
    connection.reset();
    // The wait has a bound, so a thread that does not end fails the test and does not hang it.
    EXPECT_TRUE(DbWorkerConnection::waitUntilAllClosed(std::chrono::seconds(10)));
}

TEST(DbStatementRaceTest, TheCatalogueLimitTextAndAnUncancellableOwnToken) {
    QPromise<int> never;
    // Started but left unfinished until the end, so only the time limit or the token can settle
    // the races.
    never.start();
    QString message;
    EXPECT_EQ(failureCode(
                  raceStatement(never.future(), std::nullopt, std::chrono::milliseconds(1), catalogueTimeoutMessage()),
                  &message),
              QStringLiteral("timeout"));
    // The text is fixed and not computed from the limit: it says 60s although the race ran with 1
    // ms.
    EXPECT_EQ(message, QStringLiteral("查询超时（60s）"));

    QueryCancelToken token;
    token.cancel();
    EXPECT_EQ(failureCode(raceStatement(never.future(), token), &message), QStringLiteral("cancelled"));
    EXPECT_EQ(message, QStringLiteral("已取消"));
    never.finish();
}

}  // namespace
}  // namespace virel::test
