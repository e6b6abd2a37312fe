// The database screen's operation protocol without a screen: the elapsed-time texts, the ticker on a clock the
// test moves, superseded and stopped operations, and which errors count as a cancellation.

#include "app/features/database/db_operation.h"
#include "app/core/errors/virel_exception.h"
#include "app/features/database/busy_banner.h"
#include "tests/application/sessions/fake_session_clock.h"

#include <gtest/gtest.h>

namespace virel::test {
namespace {

using namespace std::chrono_literals;

// Checks how DbOperation numbers, times and cancels its work on a fake clock, so time moves only
// through advance() and no test really waits. begin() hands out a ticket with a number and a
// cancel token, and end() counts only while that ticket is the current one. A later begin(),
// cancel() and dispose() each cancel the running token. The tests keep old tickets and hand them
// back late, as an overtaken call would.
struct Protocol {
    // The members are initialized in the order they are declared, and op reads clock, so clock has
    // to stay above it. The tick callback captures this, so a Protocol must not be copied or
    // moved.
    explicit Protocol(bool active = true)
        : clock(std::make_shared<FakeSessionClock>()),
          op(DbOperation::Clock{clock, [c = clock.get()] { return c->now(); }}, active, [this] { ++ticks; }) {}
    std::shared_ptr<FakeSessionClock> clock;
    int ticks = 0;
    DbOperation op;
};

TEST(DbOperationTest, ElapsedTimeIsCutNeverRoundedAndTurnsAmberAtTwoWholeSeconds) {
    // Below 1000 ms the text is in milliseconds, below 60000 in seconds with one decimal, then in
    // minutes and whole seconds. Digits are dropped, not rounded: 1999 gives 1.9s and 59999 gives
    // 59.9s. The amber thus starts exactly where the text first reads 2.0s.
    const struct {
        int ms;
        const char* text;
        bool amber;
    } rows[] = {{0, "0ms", false},      {850, "850ms", false},  {999, "999ms", false},   {1000, "1.0s", false},
                {1500, "1.5s", false},  {1999, "1.9s", false},  {2000, "2.0s", true},    {59999, "59.9s", true},
                {60000, "1m 0s", true}, {65000, "1m 5s", true}, {125000, "2m 5s", true}, {3599999, "59m 59s", true}};
    BusyBanner banner({});
    for (const auto& r : rows) {
        EXPECT_EQ(DbOperation::formatElapsed(std::chrono::milliseconds(r.ms)), QString::fromUtf8(r.text)) << r.ms;
        banner.present(QStringLiteral("orders"), std::chrono::milliseconds(r.ms));
        EXPECT_EQ(banner.text(), QStringLiteral("orders  ") + QString::fromUtf8(r.text));
        EXPECT_EQ(banner.isAmber(), r.amber) << r.ms;
    }
}

TEST(DbOperationTest, TheTickerRunsOnlyWhileActiveAndTheTimeCatchesUp) {
    Protocol p;
    EXPECT_EQ(p.op.label(), QStringLiteral("处理中"));
    // Moves the clock before begin(), so an elapsed time of 0 shows that counting starts at
    // begin() and not at the clock's zero.
    p.clock->advance(5000ms);
    const DbOpTicket first = p.op.begin(QStringLiteral("加载"));
    EXPECT_TRUE(p.op.isTicking());
    EXPECT_EQ(p.op.elapsed(), 0ms);
    p.clock->advance(1999ms);
    EXPECT_EQ(p.op.elapsed(), 1800ms) << "the last tick came at 1800 ms";
    // Ticks at 200, 400 and so on up to 1800 ms make nine; the tenth comes at 2000.
    EXPECT_EQ(p.ticks, 9);
    p.clock->advance(1ms);
    EXPECT_EQ(p.op.elapsed(), 2000ms);

    // In the background the time stops moving; back in front it shows the real time at once.
    p.op.setActive(false);
    EXPECT_FALSE(p.op.isTicking());
    p.clock->advance(63000ms);
    EXPECT_EQ(p.op.elapsed(), 2000ms);
    // Read after the time in the background, so the one extra tick below is the catch-up made by
    // setActive(true).
    const int before = p.ticks;
    p.op.setActive(true);
    EXPECT_TRUE(p.op.isTicking());
    // 2000 ms before the pause plus 63000 ms in it.
    EXPECT_EQ(p.op.elapsed(), 65000ms);
    EXPECT_EQ(p.ticks, before + 1);
    EXPECT_EQ(DbOperation::formatElapsed(p.op.elapsed()), QStringLiteral("1m 5s"));

    p.op.end(first);
    EXPECT_FALSE(p.op.isTicking());
    EXPECT_FALSE(p.op.isTiming());
    EXPECT_FALSE(p.op.token().has_value());
    EXPECT_EQ(p.clock->pendingTimers(), 0);
}

TEST(DbOperationTest, AnOperationStartedInTheBackgroundHasNoTickerUntilShown) {
    Protocol p(false);
    p.op.begin(QStringLiteral("加载"));
    EXPECT_FALSE(p.op.isTicking());
    p.clock->advance(1000ms);
    EXPECT_EQ(p.ticks, 0);
    p.op.setActive(true);
    // begin() noted its start time even without a ticker, so the first showing finds the full 1000
    // ms.
    EXPECT_EQ(p.op.elapsed(), 1000ms);
    p.clock->advance(200ms);
    EXPECT_EQ(p.op.elapsed(), 1200ms);
}

TEST(DbOperationTest, ASecondOperationCancelsTheFirstAndOnlyItsEndCounts) {
    Protocol p;
    const DbOpTicket first = p.op.begin(QStringLiteral("加载"));
    p.clock->advance(400ms);
    const DbOpTicket second = p.op.begin(QStringLiteral("orders"));
    EXPECT_TRUE(first.token.isCancelled());
    EXPECT_FALSE(second.token.isCancelled());
    EXPECT_FALSE(p.op.isCurrent(first));
    EXPECT_TRUE(p.op.isCurrent(second));
    EXPECT_EQ(p.op.label(), QStringLiteral("orders"));
    // The 400 ms of the first operation are not carried over.
    EXPECT_EQ(p.op.elapsed(), 0ms);

    // The first one's end is a no-op: the second's time and ticker go on.
    p.op.end(first);
    EXPECT_TRUE(p.op.isTicking());
    EXPECT_TRUE(p.op.isTiming());
    // Three ticks after the second begin(). A late end() that stopped the ticker would leave the
    // time at 0.
    p.clock->advance(600ms);
    EXPECT_EQ(p.op.elapsed(), 600ms);
    p.op.end(second);
    EXPECT_FALSE(p.op.isTicking());
}

TEST(DbOperationTest, StopMovesTheNumberOnAndDisposeInterruptsNothing) {
    Protocol p;
    const DbOpTicket running = p.op.begin(QStringLiteral("orders"));
    p.clock->advance(1000ms);
    p.op.cancel();
    EXPECT_TRUE(running.token.isCancelled());
    // Stopping moves the sequence on by one, which makes the running ticket stale. Its late end()
    // is then ignored, and the sequence is still number + 1 below.
    EXPECT_FALSE(p.op.isCurrentNumber(running.number));
    EXPECT_FALSE(p.op.isTicking());
    EXPECT_FALSE(p.op.token().has_value());
    EXPECT_EQ(p.op.elapsed(), 0ms);
    // The stopped operation's own end changes nothing.
    p.op.end(running);
    EXPECT_EQ(p.op.sequence(), running.number + 1);

    const DbOpTicket next = p.op.begin(QStringLiteral("加载"));
    p.op.dispose();
    EXPECT_TRUE(next.token.isCancelled());
    // No timer may stay on the clock after dispose(), as its callback would reach into an
    // operation that is finished.
    EXPECT_EQ(p.clock->pendingTimers(), 0);
}

TEST(DbOperationTest, WhatCountsAsCancelled) {
    // Two signs count: the code "cancelled", whatever the message says, or the words 已取消 anywhere
    // in the text, even in a plain std::runtime_error. A timeout has neither, and a thrown int,
    // which is no exception class at all, must come out as not cancelled.
    const struct {
        std::exception_ptr error;
        bool cancelled;
    } rows[] = {
        {std::make_exception_ptr(cancelledError()), true},
        {std::make_exception_ptr(VirelException(QStringLiteral("stopped"), QStringLiteral("cancelled"))), true},
        {std::make_exception_ptr(StateError(QStringLiteral("任务已取消"))), true},
        {std::make_exception_ptr(std::runtime_error("已取消 by peer")), true},
        {std::make_exception_ptr(VirelException(QStringLiteral("查询超时（60s）"), QStringLiteral("timeout"))), false},
        {std::make_exception_ptr(StateError(QStringLiteral("会话尚未就绪"))), false},
        {std::make_exception_ptr(42), false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(DbOperation::isCancelledError(r.error), r.cancelled) << errorText(r.error).toStdString();
}

}  // namespace
}  // namespace virel::test
