#include "app/core/async/query_cancel_token.h"
#include "app/core/async/cpu_pool.h"
#include "tests/support/coro.h"
#include "tests/support/failure_code.h"

#include <QPromise>
#include <QTimer>

#include <gtest/gtest.h>

#include <future>

#include <atomic>
#include <thread>

namespace virel {
namespace {

using namespace std::chrono_literals;

const QString slow = QStringLiteral("查询超时（60s）");

// The code and message of the VirelException the race fails with; both empty when it succeeds.
template <typename T>
std::pair<QString, QString> raceFailure(const QueryCancelToken& token, QFuture<T> work,
                                        std::chrono::milliseconds limit) {
    QString message;
    const QString code = test::failureCode(QueryCancelToken::race(token, work, limit, slow), &message);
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

TEST(QueryCancelToken, RaceReturnsTheResultOrTheWorksOwnError) {
    QueryCancelToken token;
    EXPECT_EQ(test::await(QueryCancelToken::race(token, runOnPool([] { return 7; }), 1000ms, slow)), 7);
    auto failing = runOnPool([]() -> int { throw VirelException(QStringLiteral("boom"), QStringLiteral("db")); });
    EXPECT_EQ(raceFailure(token, failing, 1000ms), (std::pair{QStringLiteral("db"), QStringLiteral("boom")}));
    test::await(QueryCancelToken::race(token, runOnPool([] {}), 1000ms, slow));
}

TEST(QueryCancelToken, ATokenCancelledBeforeTheRaceFailsEvenOnFinishedWork) {
    QueryCancelToken token;
    token.cancel();
    auto done = detail::readyFuture(3);
    EXPECT_EQ(raceFailure(token, done, 1000ms), (std::pair{QStringLiteral("cancelled"), QStringLiteral("已取消")}));
}

TEST(QueryCancelToken, CancelDuringTheWaitWinsAndTheLateResultIsDropped) {
    QueryCancelToken token;
    std::atomic<bool> finished{false};
    auto state = std::make_shared<std::vector<int>>(1000, 1);
    std::promise<void> release;
    auto work = runOnPool([state, &finished, released = release.get_future().share()] {
        released.wait();  // until the race has been decided
        finished = true;
        return int(state->size());
    });
    QTimer::singleShot(10, [token] { token.cancel(); });
    EXPECT_EQ(raceFailure(token, work, 5000ms).first, QStringLiteral("cancelled"));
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
        EXPECT_EQ(raceFailure(token, work, 1000ms).first, QStringLiteral("cancelled")) << asError;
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
    EXPECT_EQ(raceFailure(token, work, 20ms), (std::pair{QStringLiteral("timeout"), slow}));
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
    QTimer::singleShot(5, [&] {
        value.reset();
        done.reset();
    });
    EXPECT_EQ(raceFailure(token, valueWork, 2000ms).first, QStringLiteral("cancelled"));
    EXPECT_EQ(raceFailure(token, doneWork, 2000ms).first, QStringLiteral("cancelled"));
}

TEST(QueryCancelToken, RacesATaskToo) {
    QueryCancelToken token;
    auto task = []() -> QCoro::Task<QString> {
        co_await runOnPool([] { std::this_thread::sleep_for(5ms); });
        co_return QStringLiteral("rows");
    };
    EXPECT_EQ(test::await(QueryCancelToken::race(token, task(), 1000ms, slow)), QStringLiteral("rows"));
}

}  // namespace
}  // namespace virel
