#include "app/core/async/cpu_pool.h"
#include "app/core/errors/virel_exception.h"
#include "tests/support/coro.h"
#include "tests/support/cpu_pool_hold.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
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
    std::latch arrived(2);
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::vector<QFuture<void>> jobs;
    for (int i = 0; i < 2; ++i) {
        jobs.push_back(runOnPool([&arrived, released] {
            arrived.count_down();
            released.wait();
        }));
    }
    arrived.wait();  // both run at once, on two threads
    release.set_value();
    for (auto& job : jobs) test::await(job);
}

// With every thread busy a job waits in the queue, where the count of queued jobs shows it, and runs once a
// thread is free: the hold that tests put on the pool to see work waiting there.
TEST(CpuPool, AJobPostedWhileEveryThreadIsBusyWaitsInTheQueue) {
    test::CpuPoolHold hold;
    ASSERT_TRUE(hold.isHolding());
    EXPECT_EQ(CpuPool::queuedJobs(), 0);
    QFuture<int> waiting = runOnPool([] { return 3; });
    EXPECT_EQ(CpuPool::queuedJobs(), 1);
    EXPECT_FALSE(waiting.isFinished());
    hold.release();
    EXPECT_EQ(test::await(waiting), 3);
    EXPECT_EQ(CpuPool::queuedJobs(), 0);
}

// What a thread frees when it ends (OpenSSL's per-thread state, here a thread_local of the job's).
std::atomic<bool> threadStateFreed = false;
struct ThreadState {
    ~ThreadState() { threadStateFreed = true; }
};

// At exit the pool's threads end and are joined, so none is still freeing its libraries' per-thread state
// while the process ends; a job still busy at the limit is reported and nothing is joined.
TEST(CpuPool, JoinAllWaitsForRunningJobsAndForTheirThreadsToEnd) {
    std::promise<void> release;
    std::latch started(1);
    QFuture<void> job = runOnPool([&started, released = release.get_future().share()] {
        thread_local ThreadState state;
        (void)state;
        started.count_down();
        released.wait();
    });
    started.wait();
    EXPECT_FALSE(CpuPool::joinAll(0ms));
    release.set_value();
    EXPECT_TRUE(CpuPool::joinAll(60s));
    EXPECT_TRUE(job.isFinished());
    EXPECT_TRUE(threadStateFreed);  // the thread has ended, not only its job

    // The pool starts again after a join.
    EXPECT_EQ(test::await(runOnPool([] { return 7; })), 7);
}

}  // namespace
}  // namespace virel
