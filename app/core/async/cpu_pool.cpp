#include "app/core/async/cpu_pool.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace virel {
namespace {

struct Pool {
    std::mutex mutex;
    std::condition_variable wake;     // a job was queued, or the pool is stopping
    std::condition_variable stopped;  // a thread left its loop
    std::deque<std::function<void()>> jobs;
    std::vector<std::thread> threads;
    int idle = 0;
    int running = 0;  // threads that have not left their loop
    bool stopping = false;

    void loop() {
        std::unique_lock lock(mutex);
        for (;;) {
            ++idle;
            wake.wait(lock, [this] { return stopping || !jobs.empty(); });
            --idle;
            if (jobs.empty()) break;  // stopping and drained
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            lock.unlock();
            job();
            job = nullptr;  // what the job captured goes before the next wait
            lock.lock();
        }
        --running;
        stopped.notify_all();
    }
};

// Never destroyed: a thread left running past the exit limit may still touch it while static destructors run.
Pool& pool() {
    static auto* instance = new Pool;
    return *instance;
}

int maxThreads() { return static_cast<int>(std::max(2u, std::thread::hardware_concurrency())); }

}  // namespace

void CpuPool::post(std::function<void()> job) {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    p.jobs.push_back(std::move(job));
    if (p.idle < static_cast<int>(p.jobs.size()) && static_cast<int>(p.threads.size()) < maxThreads()) {
        ++p.running;
        p.threads.emplace_back([&p] { p.loop(); });
        pthread_setname_np(p.threads.back().native_handle(), "cpu-pool");
    }
    p.wake.notify_one();
}

bool CpuPool::joinAll(std::chrono::milliseconds limit) {
    Pool& p = pool();
    std::vector<std::thread> threads;
    {
        std::unique_lock lock(p.mutex);
        p.stopping = true;
        p.wake.notify_all();
        // A job still busy at the limit keeps its thread, and the pool stays stopping: nothing is joined.
        if (!p.stopped.wait_for(lock, limit, [&p] { return p.running == 0; })) return false;
        threads.swap(p.threads);
        p.stopping = false;
    }
    for (auto& t : threads) t.join();
    return true;
}

int CpuPool::threadLimit() { return maxThreads(); }

int CpuPool::queuedJobs() {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    return static_cast<int>(p.jobs.size());
}

}  // namespace virel
