#include "app/core/async/worker.h"

#include <pthread.h>

#include <thread>

namespace virel {

struct Worker::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void(bool)>> jobs;
    std::function<void()> cleanup;
    bool closed = false;

    void loop() {
        for (;;) {
            std::function<void(bool)> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return closed || !jobs.empty(); });
                if (jobs.empty()) break;  // closed and drained
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job(true);
        }
        std::function<void()> last;
        {
            std::lock_guard lock(mutex);
            last = std::move(cleanup);
        }
        if (last) last();
    }
};

Worker::Worker(QString name) : state_(std::make_shared<State>()) {
    std::thread thread([state = state_] { state->loop(); });
    if (!name.isEmpty()) pthread_setname_np(thread.native_handle(), name.left(15).toUtf8().constData());
    thread.detach();
}

Worker::~Worker() { close(); }

bool Worker::enqueue(std::function<void(bool)> job) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->closed) return false;
        state_->jobs.push_back(std::move(job));
    }
    state_->wake.notify_one();
    return true;
}

void Worker::setCleanup(std::function<void()> cleanup) {
    std::lock_guard lock(state_->mutex);
    state_->cleanup = std::move(cleanup);
}

void Worker::close() {
    std::deque<std::function<void(bool)>> pending;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->closed) return;
        state_->closed = true;
        pending.swap(state_->jobs);
    }
    state_->wake.notify_one();
    for (auto& job : pending) job(false);
}

bool Worker::isClosed() const {
    std::lock_guard lock(state_->mutex);
    return state_->closed;
}

}  // namespace virel
