/*
 * Checks the status dot: the palette colour for each status, and when its opacity animation
 * exists, runs and pauses. Only a connecting dot gets an animation, and it runs only while the dot
 * is shown, so the tests call show() before they expect a pulse. Where the opacity or the progress
 * matters, they move the animation's clock by hand with setCurrentTime instead of waiting.
 */
#include "virel_design/src/controls/status_pulse.h"

#include "tests/support/coro.h"
#include "tests/virel_design/widget_pixels.h"
#include "virel_design/src/virel_palette.h"

#include <QImage>

#include <gtest/gtest.h>

namespace virel::design {
namespace {

TEST(StatusPulse, DotColourByStatus) {
    const VirelPalette& p = VirelPalette::soft();
    EXPECT_EQ(statusColor(VirelStatus::idle, p), p.textMuted());
    EXPECT_EQ(statusColor(VirelStatus::connecting, p), p.amber());
    EXPECT_EQ(statusColor(VirelStatus::online, p), p.success());
    EXPECT_EQ(statusColor(VirelStatus::warning, p), p.amber());
    EXPECT_EQ(statusColor(VirelStatus::offline, p), p.danger());
}

TEST(StatusPulse, OnlyConnectingPulses) {
    for (VirelStatus s : {VirelStatus::idle, VirelStatus::online, VirelStatus::warning, VirelStatus::offline}) {
        StatusPulse dot(s, 8);
        dot.show();
        EXPECT_EQ(dot.pulseAnimation(), nullptr);
        EXPECT_FALSE(dot.isPulsing());
        EXPECT_EQ(dot.opacity(), 1.0);
    }
    StatusPulse dot(VirelStatus::connecting, 8);
    dot.show();
    EXPECT_TRUE(dot.isPulsing());
    // ASSERT rather than EXPECT, because the lines below dereference the pointer.
    ASSERT_NE(dot.pulseAnimation(), nullptr);
    EXPECT_EQ(dot.pulseAnimation()->duration(), 1800);  // 900 ms forward, 900 ms back
    EXPECT_EQ(dot.pulseAnimation()->loopCount(), -1);
}

TEST(StatusPulse, OpacityRunsBetween055And1) {
    StatusPulse dot(VirelStatus::connecting, 8);
    dot.show();
    QVariantAnimation* pulse = dot.pulseAnimation();
    ASSERT_NE(pulse, nullptr);
    struct Row {
        int ms;
        double opacity;
    };
    // 450 ms is half of the way up, 0.55 + 0.45 / 2 = 0.775, and 1350 ms mirrors it on the way
    // down. 1799 ms is the last millisecond of a loop, less than 0.002 from 0.55.
    for (const Row& r : {Row{0, 0.55}, Row{450, 0.775}, Row{900, 1.0}, Row{1350, 0.775}, Row{1799, 0.55}}) {
        pulse->setCurrentTime(r.ms);
        EXPECT_NEAR(dot.opacity(), r.opacity, 0.002) << r.ms;
    }
}

TEST(StatusPulse, StopsWhenOnlineAndStartsAFreshPulseWhenConnectingAgain) {
    StatusPulse dot(VirelStatus::connecting, 10);
    dot.resize(10, 10);
    dot.show();
    ASSERT_TRUE(dot.isPulsing());
    dot.pulseAnimation()->setCurrentTime(600);

    dot.setStatus(VirelStatus::online);
    EXPECT_EQ(dot.pulseAnimation(), nullptr);
    EXPECT_EQ(dot.opacity(), 1.0);
    const QColor centre = test::ownPixels(dot).pixelColor(5, 5);
    // No ThemeController lives in this test, so the dot paints with the dark palette.
    EXPECT_EQ(centre.rgba(), VirelPalette::dark().success().rgba());  // opaque success dot

    dot.setStatus(VirelStatus::connecting);
    ASSERT_TRUE(dot.isPulsing());
    EXPECT_LT(dot.pulseAnimation()->currentTime(), 100);  // a new pulse from the start
    // A linear rise reaches 0.55 + 0.45 * 100 / 900 = 0.60 after 100 ms, so the tolerance grants
    // the same slack as the time check above.
    EXPECT_NEAR(dot.opacity(), 0.55, 0.05);
}

TEST(StatusPulse, StayingConnectingKeepsTheRunningPulse) {
    StatusPulse dot(VirelStatus::connecting, 8);
    dot.show();
    QVariantAnimation* pulse = dot.pulseAnimation();
    pulse->setCurrentTime(700);
    dot.setStatus(VirelStatus::connecting);
    EXPECT_EQ(dot.pulseAnimation(), pulse);
    // Not an exact match, since the running clock may move on between the calls.
    EXPECT_GE(pulse->currentTime(), 700);
}

TEST(StatusPulse, PausesWhileHidden) {
    StatusPulse dot(VirelStatus::connecting, 8);
    dot.show();
    ASSERT_TRUE(dot.isPulsing());
    dot.hide();
    EXPECT_FALSE(dot.isPulsing());
    // Hiding stops the animation but keeps the object, unlike a change to another status, which
    // drops it.
    EXPECT_NE(dot.pulseAnimation(), nullptr);
    dot.show();
    EXPECT_TRUE(dot.isPulsing());
}

TEST(StatusPulse, ABuiltButHiddenDotDoesNotRunItsPulse) {
    StatusPulse dot(VirelStatus::connecting, 8);
    EXPECT_FALSE(dot.isPulsing());
    dot.show();
    EXPECT_TRUE(dot.isPulsing());
}

}  // namespace
}  // namespace virel::design
