#pragma once

#include "app/data/database/virel_database.h"
#include "tests/support/coro.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace virel::test {

// Keeps the database's worker busy with a job of the test's own until release(), so that the calls made
// meanwhile wait in its queue (VirelDatabase::queuedJobs): a test looks at the caller while its statements are
// known not to have run, instead of hoping that they take long enough.
class DatabaseHold {
  public:
    explicit DatabaseHold(VirelDatabase& db) : state_(std::make_shared<State>()) {
        std::function<void(DbStatements&)> hold = [state = state_](DbStatements&) {
            std::unique_lock lock(state->mutex);
            state->entered = true;
            state->changed.notify_all();
            state->changed.wait(lock, [&state] { return state->released; });
        };
        holding_ = db.run(std::move(hold));
        std::unique_lock lock(state_->mutex);
        // Bounded only so that a job another test left running cannot hang the run.
        entered_ = state_->changed.wait_for(lock, std::chrono::seconds(60), [this] { return state_->entered; });
    }
    ~DatabaseHold() {
        release();
        if (holding_) await(std::move(*holding_));
    }
    DatabaseHold(const DatabaseHold&) = delete;
    DatabaseHold& operator=(const DatabaseHold&) = delete;

    // Whether the worker came to run the holding job.
    bool isHolding() const { return entered_; }

    // Turns the event loop until n calls wait behind the holding job.
    static bool waitForQueued(const VirelDatabase& db, int n) {
        return waitUntil([&db, n] { return db.queuedJobs() == n; });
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
        bool entered = false;
        bool released = false;
    };
    std::shared_ptr<State> state_;
    std::optional<QCoro::Task<void>> holding_;
    bool entered_ = false;
};

}  // namespace virel::test
