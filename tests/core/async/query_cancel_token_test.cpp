#include "app/core/async/query_cancel_token.h"
#include "app/core/async/cpu_pool.h"
#include "tests/core/async/unreached_limit.h"
#include "tests/support/coro.h"
#include "tests/support/failure_code.h"

#include <QPromise>
#include <QTimer>

#include <gtest/gtest.h>

#include <future>

#include <atomic>

namespace virel {
namespace {

using namespace std::chrono_literals;

const QString kTimeoutMessage = QStringLiteral("查询超时（60s）");

// The code and message of the VirelException the race fails with; both empty when it succeeds.
template <typename T>
std::pair<QString, QString> raceFailure(const QueryCancelToken& token, QFuture<T> work,
                                        std::chrono::milliseconds limit) {
    QString message;
    const QString code = test::failureCode(QueryCancelToken::race(token, work, limit, kTimeoutMessage), &message);
    return {code, message};
}

TEST(QueryCancelToken, CancelsOnceAndCopiesShareIt) {
    QueryCancelToken token;
    const QueryCancelToken copy = token;
    EXPECT_FALSE(token.isCancelled());
    int emitted = 0;
    QObject::connect(token.source().get(), &CancelSource::cancelled, [&] { ++emitted; });
    copy.cancel();
    EXPECT_TRUE(token.isCancelled());
    token.cancel();
    EXPECT_TRUE(copy.isCancelled());
    EXPECT_EQ(emitted, 1);
    EXPECT_FALSE(QueryCancelToken().isCancelled());
}

TEST(QueryCancelToken, TheTokenOfNobodyNeverCancelsAndStillRacesTheLimit) {
    const QueryCancelToken none = QueryCancelToken::none();
    none.cancel();
    EXPECT_FALSE(none.isCancelled());
    EXPECT_EQ(none.source(), nullptr);
    EXPECT_EQ(
        test::await(QueryCancelToken::race(none, runOnPool([] { return 3; }), test::kUnreachedLimit, kTimeoutMessage)),
        3);
    QPromise<int> never;
    never.start();
    EXPECT_EQ(raceFailure(none, never.future(), 20ms), (std::pair{QStringLiteral("timeout"), kTimeoutMessage}));
}

TEST(QueryCancelToken, RaceReturnsTheResultOrTheWorksOwnError) {
    QueryCancelToken token;
    EXPECT_EQ(
        test::await(QueryCancelToken::race(token, runOnPool([] { return 7; }), test::kUnreachedLimit, kTimeoutMessage)),
        7);
    auto failing = runOnPool([]() -> int { throw VirelException(QStringLiteral("boom"), QStringLiteral("db")); });
    EXPECT_EQ(raceFailure(token, failing, test::kUnreachedLimit),
              (std::pair{QStringLiteral("db"), QStringLiteral("boom")}));
    test::await(QueryCancelToken::race(token, runOnPool([] {}), test::kUnreachedLimit, kTimeoutMessage));
}

TEST(QueryCancelToken, ATokenCancelledBeforeTheRaceFailsEvenOnFinishedWork) {
    QueryCancelToken token;
    token.cancel();
    auto done = detail::readyFuture(3);
    EXPECT_EQ(raceFailure(token, done, test::kUnreachedLimit),
              (std::pair{QStringLiteral("cancelled"), QStringLiteral("已取消")}));
}

TEST(QueryCancelToken, CancelDuringTheWaitWinsAndTheLateResultIsDropped) {
    QueryCancelToken token;
    std::atomic<bool> finished{false};
    auto state = std::make_shared<std::vector<int>>(1000, 1);
    std::promise<void> release;
    // Once running, the work has the UI thread cancel the token, whose event loop turns only once the race
    // waits; the work ends only when released, after the race is decided.
    auto work = runOnPool([state, token, &finished, released = release.get_future().share()] {
        QMetaObject::invokeMethod(
            token.source().get(), [token] { token.cancel(); }, Qt::QueuedConnection);
        released.wait();
        finished = true;
        return int(state->size());
    });
    EXPECT_EQ(raceFailure(token, work, test::kUnreachedLimit).first, QStringLiteral("cancelled"));
    state.reset();  // the abandoned work still holds its own
    release.set_value();
    ASSERT_TRUE(test::waitUntil([&] { return finished.load(); }));
    test::drainEvents();
}

TEST(QueryCancelToken, CancellationWinsOverAnOutcomeOfTheSameTurn) {
    for (bool asError : {false, true}) {
        QueryCancelToken token;
        QPromise<int> promise;
        auto work = promise.future();
        promise.start();
        QTimer::singleShot(0, [&] {
            if (asError) {
                promise.setException(std::make_exception_ptr(StateError(QStringLiteral("late"))));
            } else {
                promise.addResult(9);
            }
            promise.finish();
            token.cancel();
        });
        EXPECT_EQ(raceFailure(token, work, test::kUnreachedLimit).first, QStringLiteral("cancelled")) << asError;
    }
}

TEST(QueryCancelToken, TheTimeLimitFailsWithItsMessageAndTheWorkRunsOn) {
    QueryCancelToken token;
    std::atomic<bool> finished{false};
    std::promise<void> release;
    auto work = runOnPool([&finished, released = release.get_future().share()]() -> int {
        released.wait();
        finished = true;
        throw StateError(QStringLiteral("late error is dropped"));
    });
    EXPECT_EQ(raceFailure(token, work, 20ms), (std::pair{QStringLiteral("timeout"), kTimeoutMessage}));
    EXPECT_FALSE(token.isCancelled());
    release.set_value();
    ASSERT_TRUE(test::waitUntil([&] { return finished.load(); }));
    test::drainEvents();
}

// A job thrown away unrun (its promise dropped unfinished) ends the race as cancelled instead of crashing on a
// result that was never made, or passing for a success.
TEST(QueryCancelToken, WorkAbandonedByItsRunnerEndsAsCancelled) {
    QueryCancelToken token;
    auto value = std::make_shared<QPromise<int>>();
    auto done = std::make_shared<QPromise<void>>();
    value->start();
    done->start();
    auto valueWork = value->future();
    auto doneWork = done->future();
    // Dropped from the event loop, which turns only once the first race waits.
    QTimer::singleShot(0, [&] {
        value.reset();
        done.reset();
    });
    EXPECT_EQ(raceFailure(token, valueWork, test::kUnreachedLimit).first, QStringLiteral("cancelled"));
    EXPECT_EQ(raceFailure(token, doneWork, test::kUnreachedLimit).first, QStringLiteral("cancelled"));
}

TEST(QueryCancelToken, RacesATaskToo) {
    QueryCancelToken token;
    // The task waits on the pool until the event loop lets it go, which it turns only once the race waits: the
    // race meets a task still running.
    std::promise<void> release;
    auto task = [](std::shared_future<void> released) -> QCoro::Task<QString> {
        QFuture<void> waiting = runOnPool([released] { released.wait(); });
        co_await waiting;
        co_return QStringLiteral("rows");
    };
    QTimer::singleShot(0, [&release] { release.set_value(); });
    EXPECT_EQ(test::await(QueryCancelToken::race(token, task(release.get_future().share()), test::kUnreachedLimit,
                                                 kTimeoutMessage)),
              QStringLiteral("rows"));
}

}  // namespace
}  // namespace virel
