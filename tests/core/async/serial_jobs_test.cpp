/*
 * Submits callables to a serial queue and checks its promises through the futures it hands back.
 * The first test floods it with 200 jobs, then a throwing one and a normal one; the second
 * destroys the queue while its first job is still blocked.
 */
#include "app/core/async/serial_jobs.h"

#include "app/core/errors/virel_exception.h"
#include "tests/support/coro.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace virel {
namespace {

// In order, one at a time, off the calling thread; a failing job fails its own future only.
TEST(SerialJobs, RunInOrderOneAtATimeAndKeepTheirErrors) {
    SerialJobs jobs;
    const auto ui = QThread::currentThreadId();
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> onUiThread{false};
    std::vector<QFuture<int>> results;
    for (int i = 0; i < 200; ++i) {
        results.push_back(jobs.submit([&, i] {
            // fetch_add returns the earlier count, so anything but 0 means another job has not yet
            // reached its fetch_sub.
            if (running.fetch_add(1) != 0) overlapped = true;
            if (QThread::currentThreadId() == ui) onUiThread = true;
            {
                std::lock_guard lock(mutex);
                order.push_back(i);
            }
            running.fetch_sub(1);
            return i;
        }));
    }
    QFuture<int> failing = jobs.submit([]() -> int { throw FormatError(QStringLiteral("bad")); });
    QFuture<int> after = jobs.submit([] { return 7; });
    for (int i = 0; i < 200; ++i) EXPECT_EQ(test::await(results[i]), i);
    EXPECT_THROW(test::await(failing), FormatError);
    EXPECT_EQ(test::await(after), 7);
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(onUiThread);
    std::vector<int> expected(200);
    for (int i = 0; i < 200; ++i) expected[i] = i;
    // Read without the mutex: the futures have all finished, so no job can still be appending.
    EXPECT_EQ(order, expected);
}

// Jobs queued behind a running one still run once the queue object is gone.
TEST(SerialJobs, QueuedJobsOutliveTheQueue) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    QFuture<void> first;
    QFuture<int> second;
    {
        // The queue's destructor must not wait for its jobs: the first one blocks until release is
        // set after this scope, so a waiting destructor would hang the test here.
        SerialJobs jobs;
        first = jobs.submit([released] { released.wait(); });
        second = jobs.submit([] { return 2; });
    }
    EXPECT_FALSE(second.isFinished());
    release.set_value();
    test::await(first);
    EXPECT_EQ(test::await(second), 2);
}

}  // namespace
}  // namespace virel
