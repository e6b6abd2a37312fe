#pragma once

#include "app/core/async/cpu_pool.h"
#include "tests/support/coro.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace virel::test {

// Keeps every thread of the CPU pool busy with a job of its own until release(), so that work posted meanwhile
// waits in the pool's queue: a test can then look at the caller while that work is known not to have run,
// instead of hoping that it takes long enough to be seen running.
class CpuPoolHold {
  public:
    CpuPoolHold() : state_(std::make_shared<State>()) {
        const int threads = CpuPool::threadLimit();
        for (int i = 0; i < threads; ++i) {
            CpuPool::post([state = state_] {
                std::unique_lock lock(state->mutex);
                ++state->holding;
                state->changed.notify_all();
                state->changed.wait(lock, [&state] { return state->released; });
            });
        }
        std::unique_lock lock(state_->mutex);
        // Bounded only so that a job another test left running cannot hang the run.
        holding_ = state_->changed.wait_for(lock, std::chrono::seconds(60),
                                            [this, threads] { return state_->holding == threads; });
    }
    ~CpuPoolHold() { release(); }
    CpuPoolHold(const CpuPoolHold&) = delete;
    CpuPoolHold& operator=(const CpuPoolHold&) = delete;

    // Whether every thread of the pool came to be held.
    bool isHolding() const { return holding_; }

    // Turns the event loop until n jobs wait in the pool's queue.
    static bool waitForQueued(int n) {
        return waitUntil([n] { return CpuPool::queuedJobs() == n; });
    }

    void release() {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
        state_->changed.notify_all();
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int holding = 0;
        bool released = false;
    };
    std::shared_ptr<State> state_;
    bool holding_ = false;
};

}  // namespace virel::test
