/*
 * Counts failed unlocks and turns them into a lock deadline on the injected clock. Callers ask
 * before an attempt and report its outcome afterwards; the count outlives an expired deadline.
 */
#include "app/application/vault/unlock_throttle.h"

#include "app/core/errors/virel_exception.h"

#include <algorithm>

namespace virel {

UnlockThrottle::UnlockThrottle(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

void UnlockThrottle::onFailure() {
    ++failures_;
    if (failures_ < kMaxFailures) return;
    // The fifth failure gives exponent 1 and 2 * 2 = 4 s, the ninth 64 s; the tenth gives 128 s,
    // cut to 120. The limit of 6 also keeps the shift small however high the count climbs.
    const int exponent = std::min(failures_ - kMaxFailures + 1, 6);
    const Duration lock = std::min<Duration>(kBaseLock * (1 << exponent), kMaxLock);
    lockedUntil_ = now_() + lock;
}

void UnlockThrottle::onSuccess() {
    failures_ = 0;
    lockedUntil_.reset();
}

std::optional<UnlockThrottle::Duration> UnlockThrottle::remainingLock() {
    if (!lockedUntil_) return std::nullopt;
    const Duration left = *lockedUntil_ - now_();
    if (left < Duration::zero()) {
        lockedUntil_.reset();
        return std::nullopt;
    }
    return left;
}

void UnlockThrottle::assertAllowed() {
    const auto left = remainingLock();
    if (!left) return;
    // Fractions are dropped, so 0.4 s left would read as 0; the clamp shows 1.
    const auto seconds =
        std::clamp<long long>(std::chrono::duration_cast<std::chrono::seconds>(*left).count(), 1, kMaxLock.count());
    throw StateError(QStringLiteral("尝试过多，请 ") + QString::number(seconds) + QStringLiteral(" 秒后再试"));
}

}  // namespace virel
