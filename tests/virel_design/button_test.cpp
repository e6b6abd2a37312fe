/*
 * Checks a push button through its clicks, its colours and its width in a layout. Whether it has a
 * callback decides whether it is enabled, so the tests switch states by giving or removing one.
 * Colours are checked twice, as the values colorsFor returns and as the pixels painted. Buttons
 * outside a layout are resized by hand before they are clicked or drawn, and animated changes are
 * awaited with waitUntil.
 */
#include "virel_design/src/controls/virel_button.h"

#include "tests/support/coro.h"
#include "tests/virel_design/widget_pixels.h"
#include "virel_design/src/virel_palette.h"

#include <QHBoxLayout>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace virel::design {
namespace {

using test::expectColorNear;
using test::waitUntil;

// a drawn over b.
QColor over(const QColor& a, const QColor& b) {
    // Source-over blending of colours that are not premultiplied, which is why the mix is divided
    // by the resulting alpha. A border at 0.9 over a fill at 0.18 gives 0.9 + 0.18 * 0.1 = 0.918.
    const double aa = a.alphaF();
    const double ba = b.alphaF();
    const double out = aa + ba * (1 - aa);
    // Both colours are fully transparent here, and mix would divide by zero.
    if (out <= 0) return Qt::transparent;
    auto mix = [&](double ca, double cb) {
        return static_cast<int>(std::lround((ca * aa + cb * ba * (1 - aa)) / out));
    };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                  static_cast<int>(std::lround(out * 255)));
}

TEST(VirelButton, PressCallsItsCallbackOnce) {
    int calls = 0;
    VirelButton button(QStringLiteral("ssh"), [&] { ++calls; });
    button.resize(button.sizeHint());
    EXPECT_TRUE(button.isEnabled());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(calls, 1);
}

TEST(VirelButton, WithoutACallbackItIsDisabledAndAPressLeavesNoRipple) {
    VirelButton button(QStringLiteral("sftp"), {});
    button.resize(button.sizeHint());
    EXPECT_FALSE(button.isEnabled());
    const QImage before = test::ownPixels(button);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    // Compared while the mouse button is still down, when a ripple would be visible.
    EXPECT_EQ(test::ownPixels(button), before);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(10, 10));
}

TEST(VirelButton, AnEnabledPressShowsARipple) {
    VirelButton button(QStringLiteral("sftp"), [] {});
    button.resize(button.sizeHint());
    const QImage before = test::ownPixels(button);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    // The ripple is animated and may not show in the first picture, so the widget is drawn
    // repeatedly until something differs.
    ASSERT_TRUE(waitUntil([&] { return test::ownPixels(button) != before; }, 30000));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(10, 10));
}

// Fill and border by variant; disabled, only they dim and the label keeps its colour.
TEST(VirelButton, ColoursByVariantAndState) {
    const VirelPalette& p = VirelPalette::dark();
    // base matters for the fill of tinted variants only; an untinted one keeps a transparent fill
    // in both states.
    struct Row {
        VirelButtonVariant variant;
        QColor base;
        QColor borderBase;
        QColor foreground;
        bool tinted;
    };
    const Row rows[] = {
        {VirelButtonVariant::primary, p.accent(), p.accent(), p.accent(), true},
        {VirelButtonVariant::ghost, Qt::transparent, p.border(), p.text(), false},
        {VirelButtonVariant::danger, p.danger(), p.danger(), p.danger(), true},
    };
    for (const Row& row : rows) {
        for (bool enabled : {true, false}) {
            // Gives each combination its own number in a failure message, for example variant 1
            // disabled is 2 and enabled is 3.
            SCOPED_TRACE(static_cast<int>(row.variant) * 2 + enabled);
            const auto c = VirelButton::colorsFor(row.variant, enabled, p);
            EXPECT_EQ(c.fill, row.tinted ? withAlpha(row.base, enabled ? 0.18 : 0.08) : QColor(Qt::transparent));
            EXPECT_EQ(c.border, withAlpha(row.borderBase, enabled ? 0.9 : 0.3));
            EXPECT_EQ(c.foreground, row.foreground);

            // And what the button paints: fill inside the border, the border itself.
            VirelButton button(QStringLiteral("go"), enabled ? std::function<void()>([] {}) : nullptr, row.variant);
            button.resize(120, 36);
            const QImage image = test::ownPixels(button);
            // Row 18 is half the height of 36, away from the corners; column 3 lies inside the
            // border and column 0 on it.
            expectColorNear(image.pixelColor(3, 18), c.fill, "fill");
            // The border is translucent and painted on top of the fill, so the expected pixel is a
            // blend of the two.
            expectColorNear(image.pixelColor(0, 18), over(c.border, c.fill), "border");
        }
    }
}

TEST(VirelButton, LabelIsDrawnInUpperCase) {
    VirelButton lower(QStringLiteral("open shell"), [] {});
    VirelButton upper(QStringLiteral("OPEN SHELL"), [] {});
    // The same size and the same picture for both spellings show that the capitals are used for
    // measuring as well as drawing, while label() still returns the text as given.
    EXPECT_EQ(lower.sizeHint(), upper.sizeHint());
    lower.resize(lower.sizeHint());
    upper.resize(upper.sizeHint());
    EXPECT_EQ(test::ownPixels(lower), test::ownPixels(upper));
    EXPECT_EQ(lower.label(), QStringLiteral("open shell"));
}

TEST(VirelButton, FillChangesOver200Milliseconds) {
    VirelButton button(QStringLiteral("go"), [] {});
    const VirelPalette& p = VirelPalette::dark();
    EXPECT_EQ(button.currentFill(), withAlpha(p.accent(), 0.18));  // built in its state, no animation
    // Taking the callback away disables the button and starts the fade from opacity 0.18 to 0.08.
    button.setOnPressed({});
    const QColor start = button.currentFill();
    // Read straight after the change, the fill must still be above its target, or the colour would
    // have jumped.
    EXPECT_GT(start.alpha(), withAlpha(p.accent(), 0.08).alpha());
    ASSERT_TRUE(waitUntil([&] { return button.currentFill() == withAlpha(p.accent(), 0.08); }, 30000));
}

TEST(VirelButton, ExpandTakesTheRowWidthOtherwiseItsContentWidth) {
    QWidget row;
    // The layout and the button become children of row, which deletes them when it goes out of
    // scope.
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* wide = new VirelButton(
        QStringLiteral("新建资产"), [] {}, VirelButtonVariant::primary, VirelIcon::material(QStringLiteral("add")),
        true);
    layout->addWidget(wide);
    row.resize(400, 40);
    row.show();
    layout->activate();
    EXPECT_EQ(wide->width(), 400);
    wide->setExpand(false);
    // Applies the new size policy at once, without waiting for the event loop.
    layout->activate();
    EXPECT_EQ(wide->width(), wide->sizeHint().width());
    EXPECT_LT(wide->width(), 400);
}

}  // namespace
}  // namespace virel::design
