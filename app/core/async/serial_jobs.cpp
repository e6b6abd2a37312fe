#include "app/core/async/serial_jobs.h"

#include "app/core/async/cpu_pool.h"

#include <deque>
#include <mutex>

namespace virel {

struct SerialJobs::State {
    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    // A pool job is taking the queue's jobs in turn; the next submit only queues.
    bool draining = false;
};

namespace {

void drain(const std::shared_ptr<SerialJobs::State>& state) {
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard lock(state->mutex);
            if (state->jobs.empty()) {
                state->draining = false;
                return;
            }
            job = std::move(state->jobs.front());
            state->jobs.pop_front();
        }
        job();
        job = nullptr;  // what the job captured goes before the next one runs
    }
}

}  // namespace

SerialJobs::SerialJobs() : state_(std::make_shared<State>()) {}

void SerialJobs::enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(state_->mutex);
        state_->jobs.push_back(std::move(job));
        if (state_->draining) return;
        state_->draining = true;
    }
    CpuPool::post([state = state_] { drain(state); });
}

}  // namespace virel
