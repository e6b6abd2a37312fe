#include "app/core/async/worker.h"

#include <pthread.h>

#include <atomic>
#include <list>
#include <thread>

namespace virel {

struct Worker::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void(bool)>> jobs;
    std::function<void()> cleanup;
    bool closed = false;
    // closed || !jobs.empty(), kept under the mutex, read without it while the thread looks out for a job.
    std::atomic<bool> due{false};

    void loop() {
        for (;;) {
            std::function<void(bool)> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return closed || !jobs.empty(); });
                if (jobs.empty()) break;  // closed and drained
                job = std::move(jobs.front());
                jobs.pop_front();
                due.store(closed || !jobs.empty(), std::memory_order_relaxed);
            }
            job(true);
            job = nullptr;
            lookOutForNextJob();
        }
        std::function<void()> last;
        {
            std::lock_guard lock(mutex);
            last = std::move(cleanup);
        }
        if (last) last();
    }

    // A caller that awaits one job and then queues the next (a screen reading key after key) hands the job over
    // just as this thread would go to sleep, and waking a sleeping thread costs a futex call and, with its
    // processor idle, an interrupt to that processor: about 10 us of a no-op round trip from the UI thread and
    // back in a virtual machine, where an idle processor halts. So the thread looks out for the next job for a
    // moment before it sleeps, at most that moment of processor time per job. It yields while it looks, so
    // that the thread that will queue the job runs first when both share a processor.
    void lookOutForNextJob() const {
        const auto until = std::chrono::steady_clock::now() + kLookout;
        while (!due.load(std::memory_order_acquire)) {
            if (std::chrono::steady_clock::now() >= until) return;
            std::this_thread::yield();
        }
    }
    static constexpr std::chrono::microseconds kLookout{50};
};

namespace {

// Every worker thread of the process, so that none is still running when the process exits: a thread cut off
// at exit never frees what libraries keep per thread (OpenSSL's thread state, for one). Finished threads are
// joined whenever a new one starts; joinClosed() waits for the rest at exit.
struct ThreadRegistry {
    struct Entry {
        std::thread thread;
        std::shared_ptr<Worker::State> state;
        bool finished = false;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::list<Entry> threads;

    // Takes the finished threads out of the list, to be joined outside the lock.
    std::list<Entry> takeFinished() {
        std::list<Entry> done;
        for (auto it = threads.begin(); it != threads.end();) {
            auto next = std::next(it);
            if (it->finished) done.splice(done.end(), threads, it);
            it = next;
        }
        return done;
    }
};

// Never destroyed: threads may still end while static destructors run.
ThreadRegistry& registry() {
    static auto* instance = new ThreadRegistry;
    return *instance;
}

void joinAll(std::list<ThreadRegistry::Entry>& done) {
    for (auto& entry : done) entry.thread.join();
}

}  // namespace

Worker::Worker(QString name) : state_(std::make_shared<State>()) {
    ThreadRegistry& threads = registry();
    std::list<ThreadRegistry::Entry> done;
    {
        std::lock_guard lock(threads.mutex);
        done = threads.takeFinished();
        threads.threads.push_back({std::thread(), state_, false});
        auto entry = std::prev(threads.threads.end());
        entry->thread = std::thread([state = state_, entry, &threads] {
            state->loop();
            std::lock_guard lock(threads.mutex);
            entry->finished = true;
            threads.changed.notify_all();
        });
        if (!name.isEmpty()) pthread_setname_np(entry->thread.native_handle(), name.left(15).toUtf8().constData());
    }
    joinAll(done);
}

bool Worker::joinClosed(std::chrono::milliseconds limit) {
    ThreadRegistry& threads = registry();
    std::list<ThreadRegistry::Entry> done;
    bool allEnded = false;
    {
        std::unique_lock lock(threads.mutex);
        const auto closedAreFinished = [&threads] {
            for (const auto& entry : threads.threads) {
                if (entry.finished) continue;
                std::lock_guard stateLock(entry.state->mutex);
                if (entry.state->closed) return false;
            }
            return true;
        };
        allEnded = threads.changed.wait_for(lock, limit, closedAreFinished);
        done = threads.takeFinished();
    }
    joinAll(done);
    return allEnded;
}

Worker::~Worker() { close(); }

bool Worker::enqueue(std::function<void(bool)> job) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->closed) return false;
        state_->jobs.push_back(std::move(job));
        state_->due.store(true, std::memory_order_release);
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
        state_->due.store(true, std::memory_order_release);
        pending.swap(state_->jobs);
    }
    state_->wake.notify_one();
    for (auto& job : pending) job(false);
}

bool Worker::isClosed() const {
    std::lock_guard lock(state_->mutex);
    return state_->closed;
}

int Worker::queuedJobs() const {
    std::lock_guard lock(state_->mutex);
    return static_cast<int>(state_->jobs.size());
}

}  // namespace virel
