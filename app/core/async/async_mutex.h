#pragma once

#include <qcoro/qcorotask.h>

#include <memory>

namespace virel {

// A lock for the coroutines of one thread: lock() completes at once while the lock is free, otherwise once the
// holders queued before it have let go, in the order they asked. For a sequence of awaited calls that must not
// interleave with another such sequence (a check and the write that depends on it), now that the UI thread
// runs other work at each wait.
class AsyncMutex {
  public:
    // Held while any copy of it lives.
    class Lock {
      public:
        Lock() = default;
        bool holds() const { return hold_ != nullptr; }

      private:
        friend class AsyncMutex;
        explicit Lock(std::shared_ptr<void> hold) : hold_(std::move(hold)) {}
        std::shared_ptr<void> hold_;
    };

    AsyncMutex();
    ~AsyncMutex();
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    QCoro::Task<Lock> lock();
    bool isLocked() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace virel
