/*
 * A mutex-guarded counter whose every decrement wakes the threads waiting for zero.
 */
#include "app/core/async/live_count.h"

namespace virel {

void LiveCount::add() {
    std::lock_guard lock(mutex_);
    ++count_;
}

void LiveCount::remove() {
    {
        std::lock_guard lock(mutex_);
        --count_;
    }
    changed_.notify_all();
}

bool LiveCount::waitUntilZero(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // A count already at zero returns true at once, even with a zero limit.
    return changed_.wait_for(lock, limit, [this] { return count_ == 0; });
}

}  // namespace virel
