#include "app/core/async/worker.h"
#include "app/core/async/cpu_pool.h"
#include "app/core/async/task_future.h"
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

TEST(Worker, RunsJobsInOrderOnOneThreadAndNeverAtOnce) {
    Worker worker(QStringLiteral("test"));
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::atomic<Qt::HANDLE> thread{nullptr};
    QList<QFuture<int>> futures;
    for (int i = 0; i < 20; ++i) {
        futures << worker.submit([&, i] {
            if (running.fetch_add(1) != 0) overlapped = true;
            Qt::HANDLE expected = nullptr;
            thread.compare_exchange_strong(expected, QThread::currentThreadId());
            if (thread.load() != QThread::currentThreadId()) overlapped = true;
            std::this_thread::sleep_for(1ms);
            order.push_back(i);
            running.fetch_sub(1);
            return i * 2;
        });
    }
    EXPECT_EQ(test::await(futures.last()), 38);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(futures[i].result(), i * 2);
    EXPECT_FALSE(overlapped);
    EXPECT_NE(thread.load(), QThread::currentThreadId());
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
}

TEST(Worker, AJobsExceptionArrivesAsTheSameType) {
    Worker worker;
    auto f = worker.submit([]() -> int { throw VirelException(QStringLiteral("boom"), QStringLiteral("x")); });
    try {
        test::await(f);
        FAIL() << "no exception";
    } catch (const VirelException& e) {
        EXPECT_EQ(e.text(), "VirelException(x): boom");
    }
    auto v = worker.submit([] { throw ArgumentError(QStringLiteral("bad")); });
    EXPECT_THROW(test::await(v), ArgumentError);
}

TEST(Worker, CloseFailsQueuedJobsAndRunsCleanupOnItsThread) {
    auto worker = std::make_unique<Worker>();
    std::atomic<bool> release{false};
    std::atomic<bool> queuedRan{false};
    std::atomic<Qt::HANDLE> cleanupThread{nullptr}, jobThread{nullptr};
    auto first = worker->submit([&] {
        jobThread = QThread::currentThreadId();
        while (!release) std::this_thread::sleep_for(1ms);
        return 1;
    });
    QList<QFuture<int>> queued;
    for (int i = 0; i < 5; ++i)
        queued << worker->submit([&] {
            queuedRan = true;
            return 2;
        });
    worker->setCleanup([&] { cleanupThread = QThread::currentThreadId(); });
    ASSERT_TRUE(test::waitUntil([&] { return jobThread.load() != nullptr; }));
    worker->close();
    // Queued jobs fail at once, while the running one is still busy.
    for (auto& f : queued) {
        ASSERT_TRUE(f.isFinished());
        EXPECT_THROW(f.result(), StateError);
    }
    EXPECT_THROW(worker->submit([] { return 3; }).result(), StateError);
    worker.reset();  // destroying the worker does not wait for the running job
    release = true;
    EXPECT_EQ(test::await(first), 1);
    ASSERT_TRUE(test::waitUntil([&] { return cleanupThread.load() != nullptr; }));
    EXPECT_EQ(cleanupThread.load(), jobThread.load());
    EXPECT_FALSE(queuedRan);
}

// At quit the caller blocks on a job instead of awaiting it; a job still queued behind another must be waited
// for, not taken for done.
TEST(Worker, ABlockingWaitWaitsForAJobStillQueued) {
    Worker worker;
    std::atomic<bool> release{false};
    std::atomic<bool> queuedRan{false};
    auto first = worker.submit([&] {
        while (!release) std::this_thread::sleep_for(1ms);
    });
    auto queued = worker.submit([&] {
        queuedRan = true;
        return 5;
    });
    EXPECT_TRUE(queued.isStarted());
    EXPECT_FALSE(queued.isFinished());
    std::thread releaser([&] { release = true; });
    EXPECT_EQ(queued.result(), 5);
    EXPECT_TRUE(queuedRan);
    releaser.join();
    first.waitForFinished();
}

TEST(Worker, AJobThatOutlivesItsAwaiterIsHarmless) {
    std::atomic<bool> done{false}, started{false};
    {
        Worker worker;
        auto captured = std::make_shared<std::vector<int>>(1000, 7);
        worker.submit([captured, &done, &started] {
            started = true;
            std::this_thread::sleep_for(50ms);
            done = captured->size() == 1000;
            return 0;
        });
        ASSERT_TRUE(test::waitUntil([&] { return started.load(); }));
        // The future and the worker go away before the job ends.
    }
    ASSERT_TRUE(test::waitUntil([&] { return done.load(); }));
}

// At exit the process waits for the threads of closed workers, so none is cut off with its libraries'
// per-thread state; a thread still busy at the limit is reported, and joined once it ends.
TEST(Worker, JoinClosedWaitsForTheThreadsOfClosedWorkers) {
    std::atomic<bool> release = false;
    std::atomic<bool> started = false;
    auto busy = std::make_unique<Worker>(QStringLiteral("busy"));
    QFuture<void> job = busy->submit([&] {
        started = true;
        while (!release) std::this_thread::yield();
    });
    while (!started) std::this_thread::yield();
    busy->close();
    EXPECT_FALSE(Worker::joinClosed(0ms));
    release = true;
    EXPECT_TRUE(Worker::joinClosed(60s));
    EXPECT_TRUE(job.isFinished());
    // An open worker is not waited for.
    Worker idle(QStringLiteral("idle"));
    EXPECT_TRUE(Worker::joinClosed(0ms));
}

TEST(TaskFuture, SeveralAwaitersShareOneRun) {
    int runs = 0;
    auto shared = toFuture([](int* runs) -> QCoro::Task<int> {
        ++*runs;
        co_await runOnPool([] { return 0; });
        co_return 42;
    }(&runs));
    // Two awaiters in flight at once.
    auto awaitValue = [](QFuture<int> f) -> QCoro::Task<int> { co_return co_await f; };
    auto a = awaitValue(shared);
    auto b = awaitValue(shared);
    EXPECT_EQ(test::await(std::move(a)), 42);
    EXPECT_EQ(test::await(std::move(b)), 42);
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace virel
