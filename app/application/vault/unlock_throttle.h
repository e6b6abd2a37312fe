#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace virel {

// Back-off after failed unlocks: four failures are free, the fifth locks for 4 s and every further one doubles
// the lock up to 120 s. Kept in memory only; only a success resets it, so waiting out a lock does not buy a new
// set of free tries. Runs on a monotonic clock, so changing the wall clock cannot shorten a lock.
class UnlockThrottle {
  public:
    using Clock = std::chrono::steady_clock;
    using Duration = Clock::duration;

    static constexpr int kMaxFailures = 5;
    static constexpr std::chrono::seconds kBaseLock{2};
    static constexpr std::chrono::seconds kMaxLock{120};

    explicit UnlockThrottle(std::function<Clock::time_point()> now = &Clock::now);

    // Fails with StateError "尝试过多，请 N 秒后再试" while locked (N: whole seconds left, 1..120).
    void assertAllowed();
    void onFailure();
    void onSuccess();
    // Time left of the current lock, or none. A lock that has run out is cleared here; exactly zero left
    // still counts as locked.
    std::optional<Duration> remainingLock();

    int failures() const { return failures_; }

  private:
    std::function<Clock::time_point()> now_;
    int failures_ = 0;
    std::optional<Clock::time_point> lockedUntil_;
};

}  // namespace virel
