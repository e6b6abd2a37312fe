#include "app/core/async/async_mutex.h"
#include "tests/support/coro.h"

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace virel {
namespace {

// Takes the lock, notes its turn, then holds the lock until its gate opens.
QCoro::Task<void> holder(AsyncMutex& mutex, std::vector<int>& order, int id, QFuture<void> gate) {
    QCoro::Task<AsyncMutex::Lock> locking = mutex.lock();
    AsyncMutex::Lock lock = co_await locking;
    order.push_back(id);
    co_await gate;
    order.push_back(-id);
}

TEST(AsyncMutex, HoldersTakeTurnsInTheOrderTheyAsked) {
    AsyncMutex mutex;
    std::vector<int> order;
    std::vector<std::unique_ptr<QPromise<void>>> gates;
    std::vector<QCoro::Task<void>> running;
    for (int id = 1; id <= 3; ++id) {
        gates.push_back(std::make_unique<QPromise<void>>());
        gates.back()->start();
        running.push_back(holder(mutex, order, id, gates.back()->future()));
    }
    // The first holds it at once; the others wait, however long the first keeps it.
    EXPECT_EQ(order, std::vector<int>{1});
    EXPECT_TRUE(mutex.isLocked());
    // Released out of order: the third's gate opens first, yet it waits for the second.
    gates[2]->finish();
    gates[0]->finish();
    test::await(std::move(running[0]));
    ASSERT_TRUE(test::waitUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, -1, 2}));
    gates[1]->finish();
    test::await(std::move(running[1]));
    test::await(std::move(running[2]));
    EXPECT_EQ(order, (std::vector<int>{1, -1, 2, -2, 3, -3}));
    EXPECT_FALSE(mutex.isLocked());
}

}  // namespace
}  // namespace virel
