#include "app/core/async/first_of.h"
#include "app/core/async/cancel_source.h"
#include "app/core/async/cpu_pool.h"
#include "tests/core/async/unreached_limit.h"
#include "tests/support/coro.h"
#include "tests/support/failure_code.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <future>

#include <atomic>

namespace virel {
namespace {

using namespace std::chrono_literals;

RaceLimits limits(std::optional<std::chrono::milliseconds> timeout, std::shared_ptr<CancelSource> cancel = {}) {
    RaceLimits l;
    l.timeout = timeout;
    l.onTimeout = [] {
        return std::make_exception_ptr(VirelException(QStringLiteral("too slow"), QStringLiteral("timeout")));
    };
    l.cancel = std::move(cancel);
    return l;
}

TEST(FirstOf, TheWorkWinsWhenItIsFirst) {
    auto work = runOnPool([] { return 5; });
    EXPECT_EQ(test::await(firstOf(work, limits(test::kUnreachedLimit))), 5);
}

TEST(FirstOf, TheWorksErrorPassesThrough) {
    auto work = runOnPool([]() -> int { throw StateError(QStringLiteral("closed")); });
    EXPECT_THROW(test::await(firstOf(work, limits(test::kUnreachedLimit))), StateError);
}

TEST(FirstOf, TheLimitWinsAndTheLateResultIsDropped) {
    std::atomic<bool> finished{false};
    std::promise<void> release;
    auto state = std::make_shared<int>(1);
    auto work = runOnPool([state, &finished, released = release.get_future().share()] {
        released.wait();  // until the race has been decided
        finished = true;
        return *state;
    });
    EXPECT_EQ(test::failureCode(firstOf(work, limits(20ms))), "timeout");
    state.reset();  // the work keeps its own reference
    release.set_value();
    ASSERT_TRUE(test::waitUntil([&] { return finished.load(); }));
    test::drainEvents();
}

TEST(FirstOf, ACancelledRaceWhoseWorkLaterThrowsDropsTheError) {
    auto cancel = std::make_shared<CancelSource>();
    std::atomic<bool> threw{false};
    std::promise<void> release;
    // Once running, the work has the UI thread cancel the race, whose event loop turns only once the race waits;
    // the work ends only when released, after the race is decided.
    auto work = runOnPool([&threw, cancel, released = release.get_future().share()]() -> int {
        QMetaObject::invokeMethod(
            cancel.get(), [cancel] { cancel->cancel(); }, Qt::QueuedConnection);
        released.wait();
        threw = true;
        throw StateError(QStringLiteral("late"));
    });
    EXPECT_EQ(test::failureCode(firstOf(work, limits(std::nullopt, cancel))), "cancelled");
    release.set_value();
    ASSERT_TRUE(test::waitUntil([&] { return threw.load(); }));
    test::drainEvents();
}

TEST(FirstOf, CancellationWinsOverAnOutcomeOfTheSameTurn) {
    auto cancel = std::make_shared<CancelSource>();
    QPromise<int> promise;
    auto work = promise.future();
    promise.start();
    // The result and the cancel arrive in one turn of the event loop, the result first.
    QTimer::singleShot(0, [&] {
        promise.addResult(9);
        promise.finish();
        cancel->cancel();
    });
    EXPECT_EQ(test::failureCode(firstOf(work, limits(std::nullopt, cancel))), "cancelled");
}

TEST(FirstOf, AnAlreadyCancelledSourceFailsAtOnce) {
    auto cancel = std::make_shared<CancelSource>();
    cancel->cancel();
    auto work = runOnPool([] { return 1; });
    EXPECT_EQ(test::failureCode(firstOf(work, limits(test::kUnreachedLimit, cancel))), "cancelled");
    test::drainEvents();
}

// The races of one thread share one timer: a limit shorter than those already waiting still ends its race first,
// and each race ends by its own limit, not by another's.
TEST(FirstOf, AShorterLimitAddedLaterEndsItsRaceFirst) {
    QPromise<int> held;
    held.start();
    QPromise<int> quick;
    quick.start();
    auto longRace = toFuture(firstOf(held.future(), limits(test::kUnreachedLimit)));
    auto mediumRace = toFuture(firstOf(quick.future(), limits(test::kUnreachedLimit / 2)));
    QPromise<int> never;
    never.start();
    EXPECT_EQ(test::failureCode(firstOf(never.future(), limits(20ms))), "timeout");
    EXPECT_FALSE(longRace.isFinished());
    EXPECT_FALSE(mediumRace.isFinished());
    quick.addResult(4);
    quick.finish();
    EXPECT_EQ(test::await(mediumRace), 4);
    EXPECT_FALSE(longRace.isFinished());
    held.addResult(8);
    held.finish();
    EXPECT_EQ(test::await(longRace), 8);
}

// A timed-out race whose limit passes as another race starts: the new race's own limit still holds.
TEST(FirstOf, ALimitSetWhileAnotherExpiresStillHolds) {
    QPromise<int> first;
    first.start();
    QPromise<int> second;
    second.start();
    std::optional<QFuture<int>> later;
    auto racing = [&]() -> QCoro::Task<QString> {
        QCoro::Task<int> raced = firstOf(first.future(), limits(20ms));
        try {
            co_await std::move(raced);
        } catch (const VirelException& e) {
            // Started from inside the expiry of the first race.
            later = toFuture(firstOf(second.future(), limits(20ms)));
            co_return e.code().value_or(QString());
        }
        co_return QString();
    };
    EXPECT_EQ(test::await(racing()), QStringLiteral("timeout"));
    ASSERT_TRUE(later);
    auto awaitLater = [](QFuture<int> f) -> QCoro::Task<int> { co_return co_await f; };
    EXPECT_EQ(test::failureCode(awaitLater(*later)), "timeout");
}

}  // namespace
}  // namespace virel
