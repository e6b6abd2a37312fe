/*
 * Checks a split of two panes at two levels: computeSplitLayout as a plain rule on numbers, then
 * the ResizableSplit widget while it is resized, dragged and collapsed. The widget keeps a
 * requested width apart from the one it shows, so a narrow window squeezes the leading pane
 * without losing the request. Its buttons only report a wish through the callback; the state
 * changes when setCollapsed is called. SplitFixture builds the split, counts builds of the leading
 * pane, records those wishes and plays drags on the handle.
 */
#include "virel_design/src/controls/resizable_split.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace virel::design {
namespace {

TEST(SplitLayout, WidthRule) {
    struct Row {
        int width;
        double stored;
        double min;
        double max;
        int leading;
        int handle;
        int trailing;
        double upper;
    };
    // The upper bound is the smaller of max and width - 80, but at least min; stored is brought
    // between min and that bound, and the handle then gets its 6 pixels before the leading pane.
    // At width 200 the bound is 220, yet only 200 - 6 = 194 is left for the pane. At width 4 the
    // handle takes all 4, and a negative width counts as 0.
    const Row rows[] = {
        {1200, 340, 220, 520, 340, 6, 854, 520},  // room for all
        {1200, 900, 220, 520, 520, 6, 674, 520},  // stored above max
        {400, 340, 220, 520, 320, 6, 74, 320},    // U = 400 - 80
        {250, 340, 220, 520, 220, 6, 24, 220},    // U = 170 raised to the minimum
        {250, 100, 220, 520, 220, 6, 24, 220},    // stored below min
        {226, 340, 220, 520, 220, 6, 0, 220},     // exactly min plus the handle
        {200, 340, 220, 520, 194, 6, 0, 220},     // narrower than min plus the handle: leading shrinks, clipped
        {4, 340, 220, 520, 0, 4, 0, 220},        {0, 340, 220, 520, 0, 0, 0, 220}, {-10, 340, 220, 520, 0, 0, 0, 220},
        {1000, 340, 300, 200, 200, 6, 794, 200},  // crossed bounds: the smaller wins
        {800, 260, 180, 420, 260, 6, 534, 420},   // the object browser's bounds
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.width);
        const SplitLayout l = computeSplitLayout(r.width, r.stored, r.min, r.max);
        EXPECT_EQ(l.leading, r.leading);
        EXPECT_EQ(l.handle, r.handle);
        EXPECT_EQ(l.trailing, r.trailing);
        EXPECT_DOUBLE_EQ(l.upperBound, r.upper);
        EXPECT_GE(l.leading, 0);
        EXPECT_GE(l.trailing, 0);
    }
}

// A split of the assets pane's bounds, counting how often its leading pane is built.
struct SplitFixture {
    // The callbacks given to the split refer to this fixture, so it must stay where it was made.
    // Both records are declared before split and so outlive it.
    int built = 0;
    QList<bool> requests;
    QWidget* trailing = new QWidget;
    std::unique_ptr<ResizableSplit> split;

    explicit SplitFixture(int width, bool collapsed = false) {
        split = std::make_unique<ResizableSplit>(
            [this] {
                ++built;
                auto* pane = new QWidget;
                pane->setObjectName(QStringLiteral("leadingPane"));
                return pane;
            },
            trailing,
            ResizableSplit::Options{340, 220, 520, QStringLiteral("收起资源栏"), QStringLiteral("展开资源栏")},
            collapsed, [this](bool c) { requests.append(c); });
        split->resize(width, 600);
        split->show();
        // Lets the first layout finish, so that a test can read geometry as soon as the fixture
        // exists.
        QApplication::processEvents();
    }
    QWidget* leading() const { return split->leadingPane(); }

    // A drag on the handle by dx pixels in steps: the pointer moves on the screen while the handle follows.
    void drag(int dx) {
        QWidget* handle = split->handle();
        const QPoint origin = handle->mapToGlobal(QPoint(handle->width() / 2, 300));
        auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons) {
            // The local position is worked out afresh for each event, as the handle moves between
            // them: after a first step of 20 pixels the handle has moved 20 as well, and the
            // pointer is over its middle again.
            QMouseEvent e(type, QPointF(handle->mapFromGlobal(global)), QPointF(global), button, buttons,
                          Qt::NoModifier);
            QApplication::sendEvent(handle, &e);
        };
        send(QEvent::MouseButtonPress, origin, Qt::LeftButton, Qt::LeftButton);
        const int steps = 5;
        for (int i = 1; i <= steps; ++i) {
            // Multiplying before dividing makes the last step land on dx exactly, even if it does
            // not divide by 5: 12 gives 2, 4, 7, 9 and 12. A move names no changed button but
            // reports the left one as held.
            send(QEvent::MouseMove, origin + QPoint(dx * i / steps, 0), Qt::NoButton, Qt::LeftButton);
        }
        send(QEvent::MouseButtonRelease, origin + QPoint(dx, 0), Qt::LeftButton, Qt::NoButton);
    }
};

TEST(ResizableSplit, LaysOutTheFourHundredPixelCase) {
    SplitFixture f(400);
    ASSERT_NE(f.leading(), nullptr);
    EXPECT_EQ(f.leading()->geometry(), QRect(0, 0, 320, 600));
    EXPECT_EQ(f.split->handle()->geometry(), QRect(320, 0, 6, 600));
    EXPECT_EQ(f.trailing->geometry(), QRect(326, 0, 74, 600));
    EXPECT_EQ(f.split->requestedLeading(), 340);  // shown narrower, the request stays
}

TEST(ResizableSplit, LaysOutTheTwoHundredFiftyPixelCase) {
    SplitFixture f(250);
    EXPECT_EQ(f.leading()->width(), 220);
    EXPECT_EQ(f.trailing->geometry(), QRect(226, 0, 24, 600));
}

TEST(ResizableSplit, AWindowNarrowerThanTheMinimumKeepsTheHandleInReach) {
    SplitFixture f(150);
    // 150 - 6 = 144: the pane gives up width below its minimum, so that the handle stays inside
    // the window, and the trailing pane, left with nothing, is hidden.
    EXPECT_EQ(f.leading()->width(), 144);
    EXPECT_EQ(f.split->handle()->geometry(), QRect(144, 0, 6, 600));
    EXPECT_FALSE(f.trailing->isVisible());
    f.split->resize(1200, 600);
    QApplication::processEvents();
    EXPECT_EQ(f.leading()->width(), 340);
    EXPECT_TRUE(f.trailing->isVisible());
}

TEST(ResizableSplit, DragStopsAtTheBoundsAndComesBackAtOnce) {
    SplitFixture f(1200);
    f.drag(100);
    EXPECT_EQ(f.leading()->width(), 440);
    f.drag(400);  // past the maximum
    // The request itself stops at 520 instead of 840. Had the overshoot been stored, the next drag
    // by -10 would leave the pane at its bound.
    EXPECT_EQ(f.split->requestedLeading(), 520);
    EXPECT_EQ(f.leading()->width(), 520);
    f.drag(-10);  // back: moves at once from the bound
    EXPECT_EQ(f.leading()->width(), 510);
    f.drag(-1000);  // past the minimum
    EXPECT_EQ(f.split->requestedLeading(), 220);
    f.drag(15);
    EXPECT_EQ(f.leading()->width(), 235);
}

TEST(ResizableSplit, DragIsBoundedByTheLastLayoutsUpperBound) {
    SplitFixture f(500);  // U = 420
    // 340 + 300 = 640 is cut to 420, the bound of the current layout, although the option allows
    // 520.
    f.split->dragBy(300);
    EXPECT_EQ(f.split->requestedLeading(), 420);
    f.split->dragBy(-5);
    EXPECT_EQ(f.leading()->width(), 415);
}

TEST(ResizableSplit, CollapseIsOnlyARequestTheCallerDecides) {
    SplitFixture f(1200);
    auto* collapse = f.split->handle()->findChild<QAbstractButton*>(QStringLiteral("splitCollapse"));
    ASSERT_NE(collapse, nullptr);
    EXPECT_EQ(collapse->toolTip(), QStringLiteral("收起资源栏"));
    QTest::mouseClick(collapse, Qt::LeftButton);
    EXPECT_EQ(f.requests, QList<bool>{true});
    EXPECT_FALSE(f.split->collapsed());
    EXPECT_NE(f.leading(), nullptr);
}

TEST(ResizableSplit, CollapsedDropsTheLeadingPaneAndExpandingRestoresItsWidth) {
    SplitFixture f(1200);
    f.drag(60);
    ASSERT_EQ(f.leading()->width(), 400);
    // Turns null when the pane is deleted. The split lets go of the pane at once, but the deletion
    // may come later, hence the wait below.
    QPointer<QWidget> old = f.leading();

    f.split->setCollapsed(true);
    EXPECT_EQ(f.leading(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return old.isNull(); }, 30000));
    EXPECT_FALSE(f.split->handle()->isVisible());
    EXPECT_TRUE(f.split->collapsedStrip()->isVisible());
    EXPECT_EQ(f.split->collapsedStrip()->width(), ResizableSplit::kCollapsedWidth + 1);
    // The strip takes the first 29 pixels, and the trailing pane gets the remaining 1200 - 29 =
    // 1171.
    EXPECT_EQ(f.trailing->geometry(), QRect(29, 0, 1171, 600));
    auto* expand = f.split->collapsedStrip()->findChild<QAbstractButton*>(QStringLiteral("splitExpand"));
    ASSERT_NE(expand, nullptr);
    EXPECT_EQ(expand->toolTip(), QStringLiteral("展开资源栏"));
    QTest::mouseClick(expand, Qt::LeftButton);
    EXPECT_EQ(f.requests, QList<bool>{false});

    f.split->setCollapsed(false);
    ASSERT_NE(f.leading(), nullptr);
    // Expanding builds a new pane, so the width of 400 comes from the request the split kept, not
    // from the old pane.
    EXPECT_EQ(f.built, 2);
    EXPECT_EQ(f.leading()->width(), 400);
    EXPECT_FALSE(f.split->collapsedStrip()->isVisible());
}

TEST(ResizableSplit, ExpandingInANarrowerWindowClampsAgain) {
    SplitFixture f(1200);
    f.drag(100);
    f.split->setCollapsed(true);
    f.split->resize(400, 600);
    f.split->setCollapsed(false);
    // The drag had asked for 440, but at width 400 the bound is 400 - 80 = 320; the request
    // survives for a wider window.
    EXPECT_EQ(f.leading()->width(), 320);
    EXPECT_EQ(f.split->requestedLeading(), 440);
}

TEST(ResizableSplit, StartingCollapsedNeverBuildsTheLeadingPane) {
    SplitFixture f(1200, true);
    // The leading pane is built on the first expansion, so a split that starts collapsed does not
    // pay for it.
    EXPECT_EQ(f.built, 0);
    EXPECT_EQ(f.leading(), nullptr);
    EXPECT_EQ(f.trailing->x(), 29);
    f.split->setCollapsed(false);
    EXPECT_EQ(f.built, 1);
    EXPECT_EQ(f.leading()->width(), 340);
}

TEST(ResizableSplit, HandleShowsTheResizeCursor) {
    SplitFixture f(1200);
    EXPECT_EQ(f.split->handle()->cursor().shape(), Qt::SplitHCursor);
}

}  // namespace
}  // namespace virel::design
