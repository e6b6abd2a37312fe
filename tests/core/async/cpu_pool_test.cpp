#include "app/core/async/cpu_pool.h"
#include "app/core/errors/virel_exception.h"
#include "tests/support/coro.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace virel {
namespace {

using namespace std::chrono_literals;

TEST(CpuPool, RunsOffTheCallingThreadAndKeepsExceptionTypes) {
    const auto ui = QThread::currentThreadId();
    auto f = runOnPool([ui] { return QThread::currentThreadId() != ui ? 1 : 0; });
    EXPECT_EQ(test::await(f), 1);
    auto g = runOnPool([]() -> int { throw FormatError(QStringLiteral("bad json")); });
    EXPECT_THROW(test::await(g), FormatError);
}

// Jobs beyond the idle threads start threads of their own, up to the processors, so none waits for another.
TEST(CpuPool, JobsRunSideBySide) {
    std::atomic<int> arrived = 0;
    std::atomic<bool> release = false;
    std::vector<QFuture<void>> jobs;
    for (int i = 0; i < 2; ++i) {
        jobs.push_back(runOnPool([&] {
            ++arrived;
            while (!release) std::this_thread::yield();
        }));
    }
    while (arrived < 2) std::this_thread::yield();  // both run at once, on two threads
    release = true;
    for (auto& job : jobs) test::await(job);
}

// What a thread frees when it ends (OpenSSL's per-thread state, here a thread_local of the job's).
std::atomic<bool> threadStateFreed = false;
struct ThreadState {
    ~ThreadState() { threadStateFreed = true; }
};

// At exit the pool's threads end and are joined, so none is still freeing its libraries' per-thread state
// while the process ends; a job still busy at the limit is reported and nothing is joined.
TEST(CpuPool, JoinAllWaitsForRunningJobsAndForTheirThreadsToEnd) {
    std::atomic<bool> release = false;
    std::atomic<bool> started = false;
    QFuture<void> job = runOnPool([&] {
        thread_local ThreadState state;
        (void)state;
        started = true;
        while (!release) std::this_thread::yield();
    });
    while (!started) std::this_thread::yield();
    EXPECT_FALSE(CpuPool::joinAll(0ms));
    release = true;
    EXPECT_TRUE(CpuPool::joinAll(60s));
    EXPECT_TRUE(job.isFinished());
    EXPECT_TRUE(threadStateFreed);  // the thread has ended, not only its job

    // The pool starts again after a join.
    EXPECT_EQ(test::await(runOnPool([] { return 7; })), 7);
}

}  // namespace
}  // namespace virel
