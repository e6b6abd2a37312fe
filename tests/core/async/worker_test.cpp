#include "app/core/async/worker.h"
#include "app/core/async/cpu_pool.h"
#include "app/core/async/task_future.h"
#include "tests/support/coro.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <thread>
#include <vector>

namespace virel {
namespace {

using namespace std::chrono_literals;

// Whether the thread sleeps in the kernel (state S of /proc): blocked on a lock, a condition or a wait.
bool threadSleeps(pid_t thread) {
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(thread));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    // "tid (name) S ...": the name may hold blanks and parentheses, the state follows the last ')'.
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end >= 0 && end + 2 < line.size() && line[end + 2] == 'S';
}

TEST(Worker, RunsJobsInOrderOnOneThreadAndNeverAtOnce) {
    Worker worker(QStringLiteral("test"));
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::atomic<Qt::HANDLE> thread{nullptr};
    // The first job holds the worker until every job is queued: they all wait in the queue together, so what
    // runs them is the worker's order and its one job at a time, not the pace of the submits.
    std::promise<void> allQueued;
    const std::shared_future<void> queued = allQueued.get_future().share();
    QList<QFuture<int>> futures;
    for (int i = 0; i < 20; ++i) {
        futures << worker.submit([&, i] {
            if (running.fetch_add(1) != 0) overlapped = true;
            Qt::HANDLE expected = nullptr;
            thread.compare_exchange_strong(expected, QThread::currentThreadId());
            if (thread.load() != QThread::currentThreadId()) overlapped = true;
            if (i == 0) queued.wait();
            order.push_back(i);
            running.fetch_sub(1);
            return i * 2;
        });
    }
    allQueued.set_value();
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
    std::promise<void> release;
    std::atomic<bool> queuedRan{false};
    std::atomic<Qt::HANDLE> cleanupThread{nullptr}, jobThread{nullptr};
    auto first = worker->submit([&jobThread, released = release.get_future().share()] {
        jobThread = QThread::currentThreadId();
        released.wait();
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
    release.set_value();
    EXPECT_EQ(test::await(first), 1);
    ASSERT_TRUE(test::waitUntil([&] { return cleanupThread.load() != nullptr; }));
    EXPECT_EQ(cleanupThread.load(), jobThread.load());
    EXPECT_FALSE(queuedRan);
}

// At quit the caller blocks on a job instead of awaiting it; a job still queued behind another must be waited
// for, not taken for done.
TEST(Worker, ABlockingWaitWaitsForAJobStillQueued) {
    Worker worker;
    std::promise<void> release;
    std::atomic<bool> queuedRan{false};
    auto first = worker.submit([released = release.get_future().share()] { released.wait(); });
    auto queued = worker.submit([&] {
        queuedRan = true;
        return 5;
    });
    EXPECT_TRUE(queued.isStarted());
    EXPECT_FALSE(queued.isFinished());
    // The first job is let go only once this thread sleeps in the blocking wait, so the wait begins while the
    // queued job has not run.
    const pid_t waiter = ::gettid();
    std::atomic<bool> waiting{false};
    std::thread releaser([&] {
        while (!waiting || !threadSleeps(waiter)) std::this_thread::yield();
        release.set_value();
    });
    waiting = true;
    EXPECT_EQ(queued.result(), 5);
    EXPECT_TRUE(queuedRan);
    releaser.join();
    first.waitForFinished();
}

TEST(Worker, AJobThatOutlivesItsAwaiterIsHarmless) {
    std::atomic<bool> done{false}, started{false};
    std::promise<void> release;
    {
        Worker worker;
        auto captured = std::make_shared<std::vector<int>>(1000, 7);
        worker.submit([captured, &done, &started, released = release.get_future().share()] {
            started = true;
            released.wait();
            done = captured->size() == 1000;
            return 0;
        });
        ASSERT_TRUE(test::waitUntil([&] { return started.load(); }));
        // The future and the worker go away before the job ends: it is let go only after.
    }
    release.set_value();
    ASSERT_TRUE(test::waitUntil([&] { return done.load(); }));
}

// At exit the process waits for the threads of closed workers, so none is cut off with its libraries'
// per-thread state; a thread still busy at the limit is reported, and joined once it ends.
TEST(Worker, JoinClosedWaitsForTheThreadsOfClosedWorkers) {
    std::promise<void> release;
    std::latch started(1);
    auto busy = std::make_unique<Worker>(QStringLiteral("busy"));
    QFuture<void> job = busy->submit([&started, released = release.get_future().share()] {
        started.count_down();
        released.wait();
    });
    started.wait();
    busy->close();
    EXPECT_FALSE(Worker::joinClosed(0ms));
    release.set_value();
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
