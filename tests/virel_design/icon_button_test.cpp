/*
 * Checks a square icon button by its properties and by the pixels it paints: size, names,
 * callback, icon colour, hover fill and focus ring. The helpers at the top build looks that differ
 * only in what a case is about, send a hover and find the pixel that shows the icon's true colour.
 * Most cases walk a table of rows and name the row in a trace. Expected colours are taken from the
 * button's own palette, so these cases check which role and opacity are used, not the colour
 * values themselves.
 */
#include "virel_design/src/controls/icon_button.h"

#include "tests/virel_design/widget_pixels.h"
#include "virel_design/src/virel_palette.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace virel::design {
namespace {

using test::expectColorNear;

VirelIcon closeIcon() { return VirelIcon::material(QStringLiteral("close")); }

// The other fields of the look keep their defaults, so that each case sets only what it tests.
IconButtonLook squareLook(int size, int iconSize) {
    IconButtonLook look;
    look.size = size;
    look.iconSize = iconSize;
    return look;
}

IconButtonLook outlinedLook(IconButtonShape shape, int size, double inset, double radius) {
    // A 14-pixel icon leaves a wide margin for sampling the fill and the ring: centred in a
    // 40-pixel button it covers about 13 to 26, in a 32-pixel one about 9 to 22.
    IconButtonLook look = squareLook(size, 14);
    look.shape = shape;
    look.inset = inset;
    look.radius = radius;
    return look;
}

// The most opaque pixel: one wholly inside the icon's strokes, in the colour the icon is painted in.
QColor strongestPixel(const QImage& image) {
    // Starting from alpha 0 means that an image with nothing painted gives back a transparent
    // colour. The strict comparison below keeps the first pixel found among equally opaque ones.
    QColor best(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > best.alpha()) best = c;
        }
    }
    return best;
}

// Delivered straight to the widget, so the button has handled it when the call returns, and the
// real pointer plays no part.
void hover(QWidget& widget) {
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&widget, &enter);
}

TEST(IconButton, KeepsItsSquareInALayoutAndCallsBackOncePerClick) {
    for (const auto& [size, iconSize] : {std::pair{40, 18}, {28, 16}, {26, 14}, {32, 15}}) {
        SCOPED_TRACE(size);
        // Declared before the row, so the counter that the callback refers to outlives the button,
        // which becomes a child of the row.
        int calls = 0;
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* button = new IconButton(closeIcon(), VirelColorRole::accent, QStringLiteral("关闭"),
                                      squareLook(size, iconSize), [&] { ++calls; });
        layout->addWidget(button);
        // Larger than every tested size both ways, so a button that allowed stretching would be
        // stretched here.
        row.resize(300, 60);
        row.show();
        // Lays the row out now; the sizes below can then be read without waiting for the event
        // loop.
        layout->activate();
        EXPECT_EQ(button->size(), QSize(size, size));
        EXPECT_EQ(button->sizeHint(), QSize(size, size));
        EXPECT_EQ(button->iconSize(), iconSize);
        EXPECT_EQ(button->toolTip(), QStringLiteral("关闭"));
        EXPECT_EQ(button->accessibleName(), QStringLiteral("关闭"));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(calls, 1);
    }
}

TEST(IconButton, ANewFaceShowsTheNewIconInItsColourAndNamesTheNewAction) {
    IconButton button(VirelIcon::material(QStringLiteral("lock")), VirelColorRole::accent, QStringLiteral("锁定"));
    const VirelPalette& palette = VirelPalette::of(&button);
    const QImage before = test::ownPixels(button);
    button.setFace(closeIcon(), VirelColorRole::danger, QStringLiteral("关闭"));
    // Compared with an icon made anew, so the equality of VirelIcon has to go by value.
    EXPECT_EQ(button.buttonIcon(), closeIcon());
    EXPECT_EQ(button.iconColor(), VirelColor(VirelColorRole::danger));
    EXPECT_EQ(button.toolTip(), QStringLiteral("关闭"));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("关闭"));
    const QImage after = test::ownPixels(button);
    // The pictures would differ by the glyph alone; the check of the strongest pixel is what ties
    // the new one to the danger colour.
    EXPECT_NE(after, before);
    expectColorNear(strongestPixel(after), palette.danger(), "icon");
}

// Disabled, the icon keeps its colour, fades, or takes another colour at an opacity, as the look says.
TEST(IconButton, DisabledColourFollowsTheLook) {
    // Without a disabledColor the icon's own colour is used; disabledAlpha then applies to
    // whichever colour was chosen. The row "faded" thus expects the accent at 0.35, an alpha of 89
    // out of 255.
    struct Row {
        const char* name;
        std::optional<VirelColor> disabledColor;
        double disabledAlpha;
        std::function<QColor(const VirelPalette&)> expected;
    };
    const Row rows[] = {
        {"kept", std::nullopt, 1.0, [](const VirelPalette& p) { return p.accent(); }},
        {"faded", std::nullopt, 0.35, [](const VirelPalette& p) { return withAlpha(p.accent(), 0.35); }},
        {"muted", VirelColor(VirelColorRole::textMuted), 0.5,
         [](const VirelPalette& p) { return withAlpha(p.textMuted(), 0.5); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IconButtonLook look = squareLook(32, 18);
        look.disabledColor = row.disabledColor;
        look.disabledAlpha = row.disabledAlpha;
        IconButton button(closeIcon(), VirelColorRole::accent, QStringLiteral("关闭"), look);
        const VirelPalette& palette = VirelPalette::of(&button);
        // Checked while still enabled, to show that the disabled settings have no effect until
        // setEnabled(false).
        EXPECT_EQ(button.paintedColor(), palette.accent());
        expectColorNear(strongestPixel(test::ownPixels(button)), palette.accent(), "enabled");
        button.setEnabled(false);
        EXPECT_EQ(button.paintedColor(), row.expected(palette));
        expectColorNear(strongestPixel(test::ownPixels(button)), row.expected(palette), "disabled");
    }
}

// The hover highlight fills the outline and nothing outside it; the icon sits in the middle, clear of the points.
TEST(IconButton, HoverFillsItsOutlineOnly) {
    struct Row {
        const char* name;
        IconButtonLook look;
        QList<QPoint> inside;
        QList<QPoint> outside;
    };
    // The points follow from inset and radius. The circle of 40 with inset 2 has radius 18 around
    // 20,20: the middle of pixel 6,6 lies about 19.1 away and is outside, that of 4,20 lies about
    // 15.5 away and is inside. In the rounded square, 0,16 falls in the inset and 1,1 is cut off
    // by the corner.
    const Row rows[] = {
        {"square", outlinedLook(IconButtonShape::rect, 32, 0, 0), {{0, 0}, {31, 16}, {16, 31}}, {}},
        {"rounded", outlinedLook(IconButtonShape::rect, 32, 1, 6), {{1, 16}, {16, 1}, {30, 16}}, {{0, 16}, {1, 1}}},
        {"circle", outlinedLook(IconButtonShape::circle, 40, 2, 0), {{4, 20}, {20, 36}}, {{1, 20}, {6, 6}, {33, 33}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IconButton button(closeIcon(), VirelColorRole::accent, QStringLiteral("关闭"), row.look);
        const QColor fill = withAlpha(VirelPalette::of(&button).accent(), 0.08);
        // Taken before the hover, so that the points inside can be shown to be empty first and the
        // fill is known to come from the hover.
        const QImage still = test::ownPixels(button);
        hover(button);
        const QImage hovered = test::ownPixels(button);
        for (const QPoint& at : row.inside) {
            SCOPED_TRACE(QStringLiteral("inside %1,%2").arg(at.x()).arg(at.y()).toStdString());
            EXPECT_EQ(still.pixelColor(at).alpha(), 0);
            expectColorNear(hovered.pixelColor(at), fill, "hover");
        }
        for (const QPoint& at : row.outside) {
            SCOPED_TRACE(QStringLiteral("outside %1,%2").arg(at.x()).arg(at.y()).toStdString());
            EXPECT_EQ(hovered.pixelColor(at).alpha(), 0);
        }
    }
}

// The ring lies half a pixel inside the outline, in the accent at 0.6; a keyboard ring marks only focus reached
// by Tab or Backtab, not the focus a window hands its first control.
TEST(IconButton, FocusRingByLookAndReason) {
    struct Row {
        IconButtonShape shape;
        IconButtonFocusRing ring;
        Qt::FocusReason reason;
        bool shown;
    };
    const Row rows[] = {
        {IconButtonShape::rect, IconButtonFocusRing::none, Qt::TabFocusReason, false},
        {IconButtonShape::rect, IconButtonFocusRing::any, Qt::TabFocusReason, true},
        {IconButtonShape::rect, IconButtonFocusRing::any, Qt::ActiveWindowFocusReason, true},
        {IconButtonShape::circle, IconButtonFocusRing::keyboard, Qt::TabFocusReason, true},
        {IconButtonShape::circle, IconButtonFocusRing::keyboard, Qt::BacktabFocusReason, true},
        {IconButtonShape::circle, IconButtonFocusRing::keyboard, Qt::ActiveWindowFocusReason, false},
        {IconButtonShape::circle, IconButtonFocusRing::keyboard, Qt::OtherFocusReason, false},
    };
    // The rows have no names, so the trace gives their position in the table, counted from 0.
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(index++);
        const bool circle = row.shape == IconButtonShape::circle;
        // The inset decides where the ring is sampled below: its leftmost pixel is at x = 2 for
        // the circle and x = 0 for the square, in row 20 of 40.
        IconButtonLook look = outlinedLook(row.shape, 40, circle ? 2 : 0, 0);
        look.focusRing = row.ring;
        // The focus comes from a field beside it, as it would in a window.
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* field = new QLineEdit(&window);
        auto* button = new IconButton(closeIcon(), VirelColorRole::textSecondary, QStringLiteral("关闭"), look);
        layout->addWidget(field);
        layout->addWidget(button);
        window.show();
        QApplication::setActiveWindow(&window);
        // The field must hold the focus first. Setting focus on a widget that already has it does
        // nothing, and the reason given in the row would never reach the button.
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
        button->setFocus(row.reason);
        ASSERT_TRUE(button->hasFocus());
        EXPECT_EQ(button->showsFocusRing(), row.shown);
        const QColor ring = withAlpha(VirelPalette::of(button).accent(), 0.6);
        // On the ring's line: the left edge of a square, the left end of a circle's middle row.
        const QColor onRing = test::ownPixels(*button).pixelColor(circle ? 2 : 0, 20);
        if (row.shown) {
            // The antialiased circle leaves a sliver of its pixel uncovered.
            EXPECT_NEAR(onRing.alpha(), ring.alpha(), circle ? 10 : 2);
            // The opacity is compared on its own above with a wider tolerance for the circle;
            // rgb() drops it here, so only the hue of the ring counts.
            expectColorNear(QColor(onRing.rgb()), QColor(ring.rgb()), "ring");
        } else {
            // Without a ring or a hover this pixel stays unpaints-free only if nothing else is
            // drawn there, so it must be fully transparent.
            EXPECT_EQ(onRing.alpha(), 0);
        }
    }
}

}  // namespace
}  // namespace virel::design
