#include "app/core/async/qt_thread_exit.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace virel {
namespace {

using namespace std::chrono_literals;

// While a pool's thread runs a job it is counted; once the pool is gone (its wait has returned, the thread may
// still be in its last steps), the exit wait sees it through to its end.
TEST(QtThreadExit, WaitsUntilTheThreadsOfAnEndedPoolAreGone) {
    ASSERT_EQ(qtWorkerThreadCount(), 0);
    std::atomic<bool> started = false, release = false;
    std::optional<QThreadPool> pool(std::in_place);
    pool->start([&] {
        started = true;
        while (!release) std::this_thread::yield();
    });
    while (!started) std::this_thread::yield();
    EXPECT_EQ(qtWorkerThreadCount(), 1);
    EXPECT_FALSE(waitForQtWorkerThreadsToEnd(0ms));
    release = true;
    pool.reset();
    EXPECT_TRUE(waitForQtWorkerThreadsToEnd(60s));
    EXPECT_EQ(qtWorkerThreadCount(), 0);
}

}  // namespace
}  // namespace virel
