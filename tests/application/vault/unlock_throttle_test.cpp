/*
 * Checks the lock-out of UnlockThrottle without sleeping: the throttle takes its time from now_
 * through the injected callback, so a test lets time pass by adding to now_. Failures raise a
 * count that sets the length of the lock; the count outlives an expired lock, and onSuccess()
 * clears it.
 */
#include "app/application/vault/unlock_throttle.h"
#include "app/core/errors/virel_exception.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

using namespace std::chrono_literals;

class UnlockThrottleTest : public ::testing::Test {
  protected:
    // Declared before throttle_ so that the callback has an initialised time to read from the
    // start.
    UnlockThrottle::Clock::time_point now_ = UnlockThrottle::Clock::time_point{} + 1000h;
    UnlockThrottle throttle_{[this] { return now_; }};

    // The refusal text, or "allowed".
    QString attempt() {
        try {
            throttle_.assertAllowed();
        } catch (const StateError& e) {
            return e.message();
        }
        return QStringLiteral("allowed");
    }
    void fail(int times) {
        for (int i = 0; i < times; ++i) throttle_.onFailure();
    }
};

TEST_F(UnlockThrottleTest, FourFailuresAreFreeThenTheLockDoublesUpTo120Seconds) {
    fail(4);
    EXPECT_EQ(throttle_.remainingLock(), std::nullopt);
    EXPECT_EQ(attempt(), "allowed");
    // The fifth failure locks for 4 s and later ones double that: the ninth gives 64 s, and the
    // tenth would give 128 s but is capped at 120 s.
    const std::chrono::seconds expected[] = {4s, 8s, 16s, 32s, 64s, 120s, 120s, 120s};
    for (auto lock : expected) {
        throttle_.onFailure();
        EXPECT_EQ(throttle_.remainingLock(), lock) << throttle_.failures();
        // The lock still holds at the exact moment it ends, hence the extra millisecond.
        now_ += lock + 1ms;  // wait it out; the count stays
        EXPECT_EQ(throttle_.remainingLock(), std::nullopt);
    }
}

TEST_F(UnlockThrottleTest, MessageShowsWholeSecondsAtLeastOne) {
    fail(5);  // 4 s
    EXPECT_EQ(attempt(), QStringLiteral("尝试过多，请 4 秒后再试"));
    // Fractions are cut off, not rounded: 3.9 s shows as 3. Below one second that would give 0, so
    // 1 is shown.
    now_ += 100ms;  // 3.9 s left
    EXPECT_EQ(attempt(), QStringLiteral("尝试过多，请 3 秒后再试"));
    now_ += 3500ms;  // 0.4 s left
    EXPECT_EQ(attempt(), QStringLiteral("尝试过多，请 1 秒后再试"));
    now_ += 400ms;  // exactly zero left still counts as locked
    EXPECT_EQ(throttle_.remainingLock(), UnlockThrottle::Duration::zero());
    EXPECT_EQ(attempt(), QStringLiteral("尝试过多，请 1 秒后再试"));
    now_ += 1ns;
    EXPECT_EQ(attempt(), "allowed");
}

TEST_F(UnlockThrottleTest, AFailureAfterAnExpiredLockLocksAgainAtOnce) {
    fail(5);
    now_ += 5s;
    EXPECT_EQ(attempt(), "allowed");
    // The count stood at 5, so this is the sixth failure and brings 8 s, with no new free
    // attempts.
    throttle_.onFailure();
    EXPECT_EQ(throttle_.remainingLock(), 8s);
    EXPECT_EQ(attempt(), QStringLiteral("尝试过多，请 8 秒后再试"));
}

TEST_F(UnlockThrottleTest, SuccessResetsEverything) {
    fail(6);
    throttle_.onSuccess();
    EXPECT_EQ(throttle_.remainingLock(), std::nullopt);
    EXPECT_EQ(attempt(), "allowed");
    // Counting starts from zero again; had the six failures been kept, the first of these would
    // have locked for 16 s.
    fail(4);
    EXPECT_EQ(throttle_.remainingLock(), std::nullopt);
    throttle_.onFailure();
    EXPECT_EQ(throttle_.remainingLock(), 4s);
}

}  // namespace
}  // namespace virel
