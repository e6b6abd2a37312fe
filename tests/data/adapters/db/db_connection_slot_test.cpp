/*
 * Steps a connection slot through install, take, reconnect and close without a real database.
 * PendingOpen supplies the opener: a reconnect suspends on its future until the test calls succeed
 * or fail, which leaves room to inspect the slot or start a new epoch in between. The epoch
 * decides the outcome, as a connection opened for an ended epoch goes to the discard callback and
 * not into the slot.
 */
#include "app/data/adapters/db/db_connection_slot.h"

#include "tests/support/coro.h"
#include "tests/support/log_history.h"

#include <QPromise>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace virel::test {
namespace {

// A connection that only records whether someone closed it.
struct FakeConnection {
    int id = 0;
    bool discarded = false;
};

// An open that the test finishes by hand.
struct PendingOpen {
    // Held by shared_ptr because a QPromise can be moved but not copied.
    std::shared_ptr<QPromise<std::shared_ptr<FakeConnection>>> promise =
        std::make_shared<QPromise<std::shared_ptr<FakeConnection>>>();
    int calls = 0;

    // Call this before succeed or fail, since it starts the promise they finish.
    std::function<QCoro::Task<std::shared_ptr<FakeConnection>>()> opener() {
        promise->start();
        return [this]() -> QCoro::Task<std::shared_ptr<FakeConnection>> {
            ++calls;
            QFuture<std::shared_ptr<FakeConnection>> f = promise->future();
            co_return co_await f;
        };
    }
    // finish() comes last: it wakes the waiting reconnect, and results added after it are ignored.
    void succeed(int id) {
        promise->addResult(std::make_shared<FakeConnection>(FakeConnection{id}));
        promise->finish();
    }
    void fail(const QString& why) {
        promise->setException(std::make_exception_ptr(StateError(why)));
        promise->finish();
    }
};

using Slot = DbConnectionSlot<FakeConnection>;
const auto discardIt = [](std::shared_ptr<FakeConnection> c) { c->discarded = true; };

TEST(DbConnectionSlotTest, EmptySlotFailsWithTheNotConnectedText) {
    Slot slot(QStringLiteral("PostgreSQL not connected"));
    try {
        slot.require();
        FAIL();
    } catch (const StateError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Bad state: PostgreSQL not connected"));
    }
    // install is given the epoch it belongs to; a fresh slot's own epoch matches, so it returns
    // true.
    ASSERT_TRUE(slot.install(std::make_shared<FakeConnection>(FakeConnection{1}), slot.epoch()));
    EXPECT_EQ(slot.require()->id, 1);
    EXPECT_EQ(slot.take()->id, 1);
    EXPECT_THROW(slot.require(), StateError);
}

TEST(DbConnectionSlotTest, OneReconnectAtATimeAndItInstallsItsConnection) {
    auto slot = std::make_shared<Slot>(QStringLiteral("X not connected"));
    PendingOpen pending;
    auto open = pending.opener();
    QCoro::Task<void> first = reconnectAfterInterrupt<FakeConnection>(slot, open, discardIt, QStringLiteral("w: "));
    EXPECT_TRUE(slot->isReconnecting());
    // require() throws while the reconnect runs, so callers get an error at once and do not wait
    // for the new connection.
    EXPECT_THROW(slot->require(), StateError);
    // A second interrupt while the first reconnect runs starts none of its own.
    await(reconnectAfterInterrupt<FakeConnection>(slot, open, discardIt, QStringLiteral("w: ")));
    // Both reconnects were given the same opener, so a second open would have made this 2.
    EXPECT_EQ(pending.calls, 1);

    pending.succeed(7);
    await(std::move(first));
    EXPECT_FALSE(slot->isReconnecting());
    EXPECT_EQ(slot->require()->id, 7);
}

TEST(DbConnectionSlotTest, ACloseDuringTheReconnectKeepsTheNewConnectionOut) {
    auto slot = std::make_shared<Slot>(QStringLiteral("X not connected"));
    PendingOpen pending;
    QCoro::Task<void> reconnect =
        reconnectAfterInterrupt<FakeConnection>(slot, pending.opener(), discardIt, QStringLiteral("w: "));
    // Starting an epoch is how a close reaches the slot; the pending open is not stopped, only its
    // result is turned away.
    EXPECT_EQ(slot->beginEpoch(), nullptr);  // the close
    EXPECT_FALSE(slot->isReconnecting());
    pending.succeed(3);
    await(std::move(reconnect));
    EXPECT_EQ(slot->current(), nullptr);
    // The connection that arrived too late was closed, not dropped on the floor.
    PendingOpen again;
    auto captured = std::make_shared<std::shared_ptr<FakeConnection>>();
    auto keep = [captured](std::shared_ptr<FakeConnection> c) {
        c->discarded = true;
        *captured = c;
    };
    QCoro::Task<void> second = reconnectAfterInterrupt<FakeConnection>(slot, again.opener(), keep, {});
    // The epoch must change before succeed(4), or the connection would be installed and keep would
    // not run.
    slot->beginEpoch();
    again.succeed(4);
    await(std::move(second));
    ASSERT_TRUE(*captured);
    EXPECT_TRUE((*captured)->discarded);
    EXPECT_EQ((*captured)->id, 4);
}

TEST(DbConnectionSlotTest, AFailedReconnectIsLoggedAndLeavesNothingConnected) {
    // The count below needs a history without lines from earlier tests.
    clearLogHistory();
    auto slot = std::make_shared<Slot>(QStringLiteral("X not connected"));
    PendingOpen pending;
    QCoro::Task<void> reconnect = reconnectAfterInterrupt<FakeConnection>(
        slot, pending.opener(), discardIt, QStringLiteral("X reconnect after interrupt failed: "));
    pending.fail(QStringLiteral("refused"));
    await(std::move(reconnect));
    EXPECT_FALSE(slot->isReconnecting());
    EXPECT_EQ(slot->current(), nullptr);
    // The logged line is the given prefix followed by the error's text, which puts "Bad state: "
    // before "refused".
    EXPECT_EQ(countLogged(QStringLiteral("X reconnect after interrupt failed: Bad state: refused")), 1);
}

}  // namespace
}  // namespace virel::test
