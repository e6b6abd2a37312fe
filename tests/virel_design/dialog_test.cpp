/*
 * Checks the height rule of dialogs first as plain arithmetic and then on real widgets. The bounds
 * test feeds window heights to dialogHeightBounds, and the shell tests use DialogFixture to show a
 * dialog over a window and measure its panel against the same numbers. The last tests click the
 * action row directly, without a shell. Widgets are shown and pending events processed before
 * layout results are read, because Qt delivers much of that work through the event loop.
 */
#include "virel_design/src/controls/busy_spinner.h"
#include "virel_design/src/controls/hud_panel.h"
#include "virel_design/src/controls/virel_dialog_actions.h"
#include "virel_design/src/controls/virel_dialog_scroll_body.h"
#include "virel_design/src/controls/virel_dialog_shell.h"

#include "tests/support/coro.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

namespace virel::design {
namespace {

TEST(DialogHeightBounds, FollowTheWindowHeight) {
    struct Row {
        double window;
        double min;
        double max;
    };
    const Row rows[] = {
        {500, 240, 440},     // 0.35 x 440 = 154, raised to 240
        {2000, 420, 1760},   // 0.35 x 1760 = 616, lowered to 420
        {1000, 308, 880},    // within the clamp
        {273, 240, 240.24},  // the lowest window where both bounds hold
        {250, 220, 220},     // too low for 240: the upper bound wins
        {0, 0, 0},          {-40, 0, 0},
    };
    // The upper bound is 0.88 of the window height, and the lower one is 0.35 of that, clamped to
    // 240..420 and then capped by the upper bound. For 1000 that gives 880 and 308.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.window);
        const DialogHeightBounds b = dialogHeightBounds(r.window);
        EXPECT_NEAR(b.min, r.min, 1e-9);
        EXPECT_NEAR(b.max, r.max, 1e-9);
        EXPECT_LE(b.min, b.max);
    }
    // NaN compares false with everything, so it could slip through ordinary clamping; it must give
    // zero bounds like an empty window.
    const DialogHeightBounds nan = dialogHeightBounds(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(nan.min, 0);
    EXPECT_EQ(nan.max, 0);
}

// A parent window of the given size, with a dialog whose body asks for contentHeight.
struct DialogFixture {
    QWidget window;
    QWidget* content = new QWidget;
    VirelDialogShell* dialog = nullptr;

    DialogFixture(QSize windowSize, int contentHeight, double maxWidth = 560) {
        window.resize(windowSize);
        window.show();
        // Set before the dialog is built, so its first layout already sees the requested height.
        content->setMinimumHeight(contentHeight);
        dialog = new VirelDialogShell(QStringLiteral("编辑资产"), new VirelDialogScrollBody(content), nullptr, nullptr,
                                      maxWidth, &window);
        dialog->show();
        QApplication::processEvents();
    }
    // Runs before the members are destroyed, so the dialog goes while window still exists.
    ~DialogFixture() { delete dialog; }
    int panelHeight() const { return dialog->panel()->height(); }
};

TEST(VirelDialogShell, HeightStaysWithinTheBoundsOfA500PxWindow) {
    {
        DialogFixture small(QSize(1200, 500), 40);
        EXPECT_EQ(small.panelHeight(), 240);
    }
    {
        DialogFixture mid(QSize(1200, 500), 300);
        // The title also takes room, so the panel is taller than its 300 px content yet stays
        // under the 440 limit.
        EXPECT_GT(mid.panelHeight(), 300);
        EXPECT_LT(mid.panelHeight(), 440);
    }
    {
        DialogFixture tall(QSize(1200, 500), 2000);
        EXPECT_EQ(tall.panelHeight(), 440);
        // Content cut off by the limit must remain reachable, so the scroll bar needs a range.
        EXPECT_GT(tall.dialog->findChild<VirelDialogScrollBody*>()->verticalScrollBar()->maximum(), 0);
    }
}

TEST(VirelDialogShell, HeightStaysWithinTheBoundsOfA2000PxWindow) {
    DialogFixture small(QSize(1200, 2000), 40);
    EXPECT_EQ(small.panelHeight(), 420);
    DialogFixture tall(QSize(1200, 2000), 5000);
    EXPECT_EQ(tall.panelHeight(), 1760);
}

TEST(VirelDialogShell, AWindowTooLowForTheMinimumGivesTheUpperBound) {
    DialogFixture low(QSize(1200, 250), 40);
    EXPECT_EQ(low.panelHeight(), 220);
    DialogFixture none(QSize(1200, 10), 40);
    EXPECT_GE(none.panelHeight(), 0);
    // 0.88 x 10 is 8.8, so 9 allows for rounding up to whole pixels.
    EXPECT_LE(none.panelHeight(), 9);
}

TEST(VirelDialogShell, WidthIsBoundedByMaxWidthAndTheWindow) {
    DialogFixture wide(QSize(1600, 900), 100, 640);
    EXPECT_EQ(wide.dialog->panel()->width(), 640);
    EXPECT_EQ(wide.dialog->width(), 640 + 2 * VirelDialogShell::kInset);
    DialogFixture narrow(QSize(400, 900), 100, 640);
    // Below maxWidth the window decides: the panel gets its width less one inset on each side.
    EXPECT_EQ(narrow.dialog->panel()->width(), 400 - 2 * VirelDialogShell::kInset);
}

TEST(VirelDialogShell, FitsAgainWhenTheWindowShrinks) {
    DialogFixture f(QSize(1200, 2000), 5000);
    EXPECT_EQ(f.panelHeight(), 1760);
    // The content still asks for 5000 px, so the panel must follow the new bound, 0.88 x 500 =
    // 440.
    f.window.resize(1200, 500);
    QApplication::processEvents();
    EXPECT_EQ(f.panelHeight(), 440);
}

TEST(VirelDialogShell, GrowsWithItsContentUpToTheBound) {
    DialogFixture f(QSize(1200, 1000), 300);
    const int before = f.panelHeight();
    f.content->setMinimumHeight(500);
    // Growth reaches the panel through later layout events, so the height is polled instead of
    // read at once.
    ASSERT_TRUE(test::waitUntil([&] { return f.panelHeight() > before; }, 30000));
    f.content->setMinimumHeight(3000);
    ASSERT_TRUE(test::waitUntil([&] { return f.panelHeight() == 880; }, 30000));
}

TEST(VirelDialogActions, ConfirmAndCancelCallTheirCallbacks) {
    int confirmed = 0;
    int cancelled = 0;
    VirelDialogActions actions(
        QStringLiteral("保存"), [&] { ++confirmed; }, [&] { ++cancelled; });
    actions.resize(420, 40);
    actions.show();
    QTest::mouseClick(actions.confirmButton(), Qt::LeftButton);
    QTest::mouseClick(actions.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(actions.cancelButton()->text(), QStringLiteral("取消"));
    // A child of a hidden widget is never visible, so this check means something only after
    // show().
    EXPECT_FALSE(actions.spinner()->isVisible());
}

TEST(VirelDialogActions, BusyShowsTheSpinnerAndOnlyCancelStillWorks) {
    int confirmed = 0;
    int cancelled = 0;
    VirelDialogActions actions(
        QStringLiteral("保存"), [&] { ++confirmed; }, [&] { ++cancelled; }, true);
    actions.resize(420, 40);
    actions.show();
    QApplication::processEvents();
    EXPECT_FALSE(actions.confirmButton()->isEnabled());
    EXPECT_TRUE(actions.spinner()->isVisible());
    EXPECT_TRUE(actions.spinner()->isSpinning());
    EXPECT_EQ(actions.spinner()->size(), QSize(18, 18));
    QTest::mouseClick(actions.confirmButton(), Qt::LeftButton);
    QTest::mouseClick(actions.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(confirmed, 0);
    EXPECT_EQ(cancelled, 1);

    actions.setBusy(false);
    EXPECT_FALSE(actions.spinner()->isVisible());
    EXPECT_FALSE(actions.spinner()->isSpinning());
    // The total of 1 also shows that the click made while busy was dropped, not kept for later.
    QTest::mouseClick(actions.confirmButton(), Qt::LeftButton);
    EXPECT_EQ(confirmed, 1);
}

TEST(VirelDialogActions, CancelTakesAThirdAndConfirmTwoThirds) {
    VirelDialogActions actions(
        QStringLiteral("保存"), [] {}, [] {});
    actions.resize(460, 40);
    actions.show();
    QApplication::processEvents();
    EXPECT_EQ(actions.cancelButton()->width(), 150);  // (460 - 10) / 3
    EXPECT_EQ(actions.confirmButton()->width(), 300);
    // QRect::right() is x + width - 1, hence the extra 1: 160 - 149 - 1 = 10.
    EXPECT_EQ(actions.confirmButton()->x() - actions.cancelButton()->geometry().right() - 1, 10);
}

}  // namespace
}  // namespace virel::design
