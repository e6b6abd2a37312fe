/*
 * Tests the hexagonal mark at two levels: OpsAssistantPainter, whose geometry and pens are pure
 * functions of the canvas side, and OpsAssistantMark, the widget that picks the painter's two
 * colours from its state and the current palette. The painter is checked first by numbers, then by
 * reading single pixels of a painted image. The widget tests create a ThemeController before any
 * mark, since the mark is handed no theme and its colours are expected to match that controller's
 * appearance. The last test compares no pixels; it writes PNG sheets for a person to look at.
 */
#include "app/features/ssh/ops_assistant/ops_assistant_mark.h"

#include "tests/support/screen/screen_grab.h"
#include "virel_design/src/theme_controller.h"
#include "virel_design/src/virel_palette.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace virel::test {
namespace {

using design::ThemeController;
using design::VirelAppearance;
using design::VirelPalette;

TEST(OpsAssistantPainter, GeometryFollowsTheCanvasSide) {
    for (double s : {16.0, 18.0, 100.0}) {
        SCOPED_TRACE(s);
        // All expected values derive from this radius and the centre (0.5 s, 0.48 s), which sits
        // slightly above the middle. For s = 100, r is 36 and h is 33.12, so the top corner is
        // (50, 14.88) and the bottom one (50, 81.12).
        const double r = 0.36 * s;
        const auto corners = OpsAssistantPainter::hexagonCorners(s);
        // Pointed top, then clockwise in screen coordinates; flattened to 0.92 of the radius vertically.
        const double h = 0.92 * r;
        // Corners are compared index by index, so the same hexagon begun at another corner or
        // wound the other way fails.
        const QPointF expected[] = {
            {0.5 * s, 0.48 * s - h},
            {0.5 * s + r * std::sqrt(3.0) / 2, 0.48 * s - h / 2},
            {0.5 * s + r * std::sqrt(3.0) / 2, 0.48 * s + h / 2},
            {0.5 * s, 0.48 * s + h},
            {0.5 * s - r * std::sqrt(3.0) / 2, 0.48 * s + h / 2},
            {0.5 * s - r * std::sqrt(3.0) / 2, 0.48 * s - h / 2},
        };
        for (int i = 0; i < 6; ++i) {
            EXPECT_NEAR(corners[i].x(), expected[i].x(), 1e-9) << i;
            EXPECT_NEAR(corners[i].y(), expected[i].y(), 1e-9) << i;
        }
        const QLineF bar = OpsAssistantPainter::bar(s);
        EXPECT_NEAR(bar.x1(), 0.5 * s - 0.42 * r, 1e-9);
        EXPECT_NEAR(bar.x2(), 0.5 * s + 0.42 * r, 1e-9);
        EXPECT_NEAR(bar.y1(), 0.48 * s - 0.08 * r, 1e-9);
        EXPECT_NEAR(bar.y2(), bar.y1(), 1e-12);
        const QRectF square = OpsAssistantPainter::square(s);
        EXPECT_NEAR(square.width(), 0.12 * s, 1e-9);
        EXPECT_NEAR(square.height(), 0.12 * s, 1e-9);
        EXPECT_NEAR(square.center().x(), 0.5 * s, 1e-9);
        EXPECT_NEAR(square.center().y(), 0.48 * s + 0.38 * r, 1e-9);
    }
}

TEST(OpsAssistantPainter, StrokesHaveTheirMinimaMitresAndSquareEnds) {
    // Above the minima the outline is 0.09 s and the bar 0.08 s: side 16 gives 1.44 and 1.28.
    const struct {
        double s;
        double outline;
        double bar;
    } rows[] = {
        {8, 1.1, 1.0},   // 0.72 and 0.64 raised to the minima
        {12, 1.1, 1.0},  // 1.08 and 0.96 too
        {16, 1.44, 1.28}, {18, 1.62, 1.44}, {100, 9.0, 8.0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.s);
        const QPen outline = OpsAssistantPainter::outlinePen(r.s, Qt::red);
        const QPen bar = OpsAssistantPainter::barPen(r.s, Qt::red);
        EXPECT_NEAR(outline.widthF(), r.outline, 1e-9);
        EXPECT_NEAR(bar.widthF(), r.bar, 1e-9);
        EXPECT_EQ(outline.joinStyle(), Qt::MiterJoin);
        EXPECT_EQ(bar.capStyle(), Qt::SquareCap);
    }
}

TEST(OpsAssistantPainter, PaintsTheOutlineTheBarAndTheSquareWhereTheyBelong) {
    const QColor outline(0x20, 0x40, 0xF0);
    const QColor square(0xF0, 0x30, 0x10);
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; the zero-alpha checks below depend on this fill.
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        OpsAssistantPainter(outline, square).paint(p, QSizeF(100, 100));
    }
    const double s = 100;
    const double r = 0.36 * s;
    // The cast truncates to a pixel index: the bar's centre (50, 45.12) reads pixel (50, 45). The
    // bar is 8 thick there, covering y from 41.12 to 49.12, so the pixel is fully covered and can
    // equal the colour exactly, without an antialiased blend.
    auto at = [&](double x, double y) { return image.pixelColor(static_cast<int>(x), static_cast<int>(y)); };
    // Middle of the left edge of the hexagon, centre of the bar, centre of the square.
    EXPECT_EQ(at(0.5 * s - r * std::sqrt(3.0) / 2, 0.48 * s), outline);
    EXPECT_EQ(at(0.5 * s, 0.48 * s - 0.08 * r), outline);
    EXPECT_EQ(at(0.5 * s, 0.48 * s + 0.38 * r), square);
    // Inside between the bar and the square, and the canvas corner: nothing.
    EXPECT_EQ(at(0.5 * s - 0.3 * r, 0.48 * s + 0.25 * r).alpha(), 0);
    EXPECT_EQ(at(1, 1).alpha(), 0);
    // The square's edges are not stroked.
    EXPECT_EQ(at(0.5 * s, 0.48 * s + 0.38 * r - 0.06 * s - 1).alpha(), 0);
}

TEST(OpsAssistantMark, ColoursFollowTheStateAndTheSquareIsAlwaysTheAccent) {
    ThemeController theme(VirelAppearance::dark);
    const VirelPalette& p = VirelPalette::dark();
    // Disabled outranks active: with both set the outline is the muted colour, not the accent.
    const struct {
        bool active;
        bool disabled;
        QColor outline;
    } rows[] = {
        {false, false, p.textSecondary()},
        {true, false, p.accent()},
        {true, true, p.textMuted()},
        {false, true, p.textMuted()},
    };
    for (const auto& r : rows) {
        OpsAssistantMark mark(16, r.active, r.disabled);
        const OpsAssistantPainter painter = mark.currentPainter();
        EXPECT_EQ(painter.color(), r.outline);
        EXPECT_EQ(painter.accentColor(), design::withAlpha(p.accent(), 0.95));
    }
}

// The picture is drawn afresh only when a colour changed: a repaint for any other reason reuses it.
TEST(OpsAssistantMark, DrawsAfreshOnlyWhenAColourChanged) {
    ThemeController theme(VirelAppearance::dark);
    OpsAssistantMark mark(18, false, false);
    mark.grab();
    // The count is cumulative, so each later expectation is the previous one plus the redraws
    // since.
    EXPECT_EQ(mark.renderCount(), 1);
    mark.grab();
    mark.repaint();
    EXPECT_EQ(mark.renderCount(), 1);
    mark.setActive(true);
    mark.grab();
    EXPECT_EQ(mark.renderCount(), 2);
    // The repeated call sets the same value, so the pair adds one redraw, from 2 to 3.
    mark.setMarkDisabled(true);
    mark.setMarkDisabled(true);
    mark.grab();
    EXPECT_EQ(mark.renderCount(), 3);
    // Disabled hides the active state: switching it off changes no colour.
    mark.setActive(false);
    mark.grab();
    EXPECT_EQ(mark.renderCount(), 3);
    theme.setAppearance(VirelAppearance::light, false);
    mark.grab();
    EXPECT_EQ(mark.renderCount(), 4);
    // The mark is still disabled, so it takes the light palette's muted colour.
    EXPECT_EQ(mark.currentPainter().color(), VirelPalette::light().textMuted());
}

TEST(OpsAssistantMark, GlyphsArePicturedInEveryAppearance) {
    for (VirelAppearance appearance : {VirelAppearance::dark, VirelAppearance::soft, VirelAppearance::light}) {
        ThemeController theme(appearance);
        const VirelPalette& palette = VirelPalette::builtIn(appearance);
        // Each glyph at 8x on the page background, in the order: inactive, active, disabled, at 16 then 18.
        const int scale = 8;
        // Room for the larger glyph plus 8 px on each side: 18 * 8 + 16 = 160, which makes the
        // sheet 960 by 160.
        const int cell = 18 * scale + 16;
        QImage sheet(6 * cell, cell, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(palette.background());
        QImage actual(2 * 3 * 24, 24, QImage::Format_ARGB32_Premultiplied);
        actual.fill(palette.background());
        int column = 0;
        for (int size : {16, 18}) {
            for (int state = 0; state < 3; ++state) {
                // State 0 sets neither flag, 1 is active, 2 is disabled.
                OpsAssistantMark mark(size, state == 1, state == 2);
                QImage one(size, size, QImage::Format_ARGB32_Premultiplied);
                one.fill(palette.background());
                // Without DrawWindowBackground in the flags the widget's own background is left
                // out, so the fill above supplies what lies behind the glyph.
                mark.render(&one, QPoint(), QRegion(), QWidget::DrawChildren);
                {
                    QPainter p(&actual);
                    // Centres the glyph in its 24 px cell: an offset of 4 for size 16 and 3 for
                    // size 18.
                    p.drawImage(column * 24 + (24 - size) / 2, (24 - size) / 2, one);
                }
                QPainter p(&sheet);
                // No smooth transform hint is set, so each glyph pixel becomes a plain 8 by 8
                // block.
                p.drawImage(QRect(column * cell + 8, 8, size * scale, size * scale), one);
                // Runs on across both sizes, so the 16 px glyphs fill columns 0 to 2 and the 18 px
                // ones 3 to 5.
                ++column;
            }
        }
        const QString name = appearance == VirelAppearance::light  ? QStringLiteral("light")
                             : appearance == VirelAppearance::soft ? QStringLiteral("soft")
                                                                   : QStringLiteral("dark");
        EXPECT_FALSE(savePng(sheet, QStringLiteral("ops_assistant_mark_zoom_%1").arg(name)).isEmpty());
        EXPECT_FALSE(savePng(actual, QStringLiteral("ops_assistant_mark_%1").arg(name)).isEmpty());
    }
}

}  // namespace
}  // namespace virel::test
