/*
 * Pins down the built-in palettes and the way lerp blends them: exact colours, relations between
 * roles, the palette given to a widget or to an unknown appearance, and progress at, between and
 * beyond the two ends. The built-in colours are compared with a table written out by hand, and the
 * blends at 0.49 and 0.5 with results worked out as plain numbers, so the expectations do not lean
 * on the arithmetic they test.
 */
#include "virel_design/src/virel_palette.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace virel::design {
namespace {

using R = VirelColorRole;

// The colours are written as RRGGBB without an alpha byte; opaque adds it before they are
// compared.
struct Row {
    R role;
    QRgb dark;
    QRgb soft;
    QRgb light;
};

// The fifteen colours of the three palettes, field by field.
const Row kTable[] = {
    {R::background, 0x0A1017, 0x1A222D, 0xF2F5F9},    {R::surface, 0x141C28, 0x232D3B, 0xFFFFFF},
    {R::panel, 0x1C2736, 0x2C3848, 0xE8EEF5},         {R::border, 0x2A3848, 0x3A4A5C, 0xC5D0DC},
    {R::accent, 0x5BB8FF, 0x6EC1FF, 0x0A58F0},        {R::accentDim, 0x3A7FB0, 0x4A90B8, 0x3D7CF0},
    {R::amber, 0xF0A202, 0xE0A84A, 0x9E5800},         {R::danger, 0xFF5C5C, 0xE57373, 0xC62828},
    {R::success, 0x3DDC97, 0x56C596, 0x157A41},       {R::text, 0xE8EEF4, 0xF0F4F8, 0x12181F},
    {R::textSecondary, 0x9AADC0, 0xB0C0D0, 0x3E4A59}, {R::textMuted, 0x667A8F, 0x8494A8, 0x5C6B7A},
    {R::warning, 0xF0A202, 0xE0A84A, 0x9E5800},       {R::violet, 0x7B8CFF, 0x8B9BFF, 0x3949AB},
    {R::red, 0xFF6B6B, 0xE88484, 0xC62828},
};

// rgba() includes the alpha, so a comparison with opaque also proves that a palette colour is
// fully opaque: 0x0A1017 becomes 0xFF0A1017.
QRgb rgb(const QColor& c) { return c.rgba(); }
QRgb opaque(QRgb v) { return v | 0xFF000000u; }

TEST(VirelPalette, BuiltInPalettesHoldTheTableOfColours) {
    // Ties the length of the table to the number of roles: if the count changes, the build stops
    // until the table follows.
    static_assert(std::size(kTable) == kVirelColorRoleCount);
    for (const Row& row : kTable) {
        SCOPED_TRACE(static_cast<int>(row.role));
        EXPECT_EQ(rgb(VirelPalette::dark().color(row.role)), opaque(row.dark));
        EXPECT_EQ(rgb(VirelPalette::soft().color(row.role)), opaque(row.soft));
        EXPECT_EQ(rgb(VirelPalette::light().color(row.role)), opaque(row.light));
    }
    EXPECT_EQ(VirelPalette::dark().appearance, VirelAppearance::dark);
    EXPECT_EQ(VirelPalette::soft().appearance, VirelAppearance::soft);
    EXPECT_EQ(VirelPalette::light().appearance, VirelAppearance::light);
}

TEST(VirelPalette, WarningEqualsAmberAndOnlyLightSharesItsReds) {
    for (const VirelPalette* p : {&VirelPalette::dark(), &VirelPalette::soft(), &VirelPalette::light()}) {
        EXPECT_EQ(p->warning(), p->amber());
    }
    EXPECT_EQ(VirelPalette::light().danger(), VirelPalette::light().red());
    EXPECT_NE(VirelPalette::dark().danger(), VirelPalette::dark().red());
    EXPECT_NE(VirelPalette::soft().danger(), VirelPalette::soft().red());
}

TEST(VirelPalette, BuiltInPicksThePaletteOfTheAppearanceAndFallsBackToDark) {
    EXPECT_EQ(VirelPalette::builtIn(VirelAppearance::light), VirelPalette::light());
    EXPECT_EQ(VirelPalette::builtIn(VirelAppearance::soft), VirelPalette::soft());
    EXPECT_EQ(VirelPalette::builtIn(VirelAppearance::dark), VirelPalette::dark());
    // A cast can produce a value that names no appearance; it must still yield a whole palette.
    EXPECT_EQ(VirelPalette::builtIn(static_cast<VirelAppearance>(7)), VirelPalette::dark());
}

TEST(VirelPalette, AWidgetOutsideAnyThemeGetsTheDarkPalette) {
    QWidget lone;
    EXPECT_EQ(VirelPalette::of(&lone), VirelPalette::dark());
    EXPECT_EQ(VirelPalette::of(nullptr), VirelPalette::dark());
}

TEST(VirelPaletteLerp, AppearanceSwitchesAtHalfWay) {
    const VirelPalette& a = VirelPalette::dark();
    const VirelPalette& b = VirelPalette::light();
    struct Case {
        double t;
        VirelAppearance expected;
    };
    // 0.4999 and 0.5 fix the edge: the half-way point itself already belongs to the other palette.
    const Case cases[] = {{0.0, VirelAppearance::dark},    {0.49, VirelAppearance::dark},
                          {0.4999, VirelAppearance::dark}, {0.5, VirelAppearance::light},
                          {0.51, VirelAppearance::light},  {1.0, VirelAppearance::light}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(a.lerp(&b, c.t).appearance, c.expected);
    }
}

TEST(VirelPaletteLerp, ColoursInterpolateLinearly) {
    const VirelPalette& a = VirelPalette::dark();
    const VirelPalette& b = VirelPalette::light();
    // The ends must be exact, with no rounding left over, so that a finished blend equals the
    // palette it went to.
    EXPECT_EQ(a.lerp(&b, 0.0).colors, a.colors);
    EXPECT_EQ(a.lerp(&b, 1.0).colors, b.colors);
    // background 0A1017 -> F2F5F9 at 0.49: 10 + 232 * 0.49 = 123.68, 16 + 229 * 0.49 = 128.21, 23 + 226 * 0.49.
    EXPECT_EQ(a.lerp(&b, 0.49).background(), QColor(124, 128, 134));
    // accent 5BB8FF -> 0A58F0 at 0.5: (91 + 10) / 2 and (255 + 240) / 2 rounded, (184 + 88) / 2.
    EXPECT_EQ(a.lerp(&b, 0.5).accent(), QColor(51, 136, 248));
    for (const QColor& c : a.lerp(&b, 0.3).colors) EXPECT_EQ(c.alpha(), 255);
}

TEST(VirelPaletteLerp, NotANumberEndsAtTheOtherPaletteWithoutFailing) {
    const VirelPalette& a = VirelPalette::soft();
    const VirelPalette& b = VirelPalette::light();
    // NaN compares false with every number, and converting it to an integer channel is undefined
    // in C++, so the outcome is fixed here: the other palette, in full.
    const VirelPalette out = a.lerp(&b, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(out.appearance, VirelAppearance::light);
    EXPECT_EQ(out.colors, b.colors);
}

TEST(VirelPaletteLerp, WithoutAnotherPaletteTheReceiverComesBack) {
    const VirelPalette& a = VirelPalette::soft();
    EXPECT_EQ(a.lerp(nullptr, 0.7), a);
    // The missing palette takes precedence over the rule for NaN: there is no other end to go to,
    // so the receiver is returned unchanged.
    EXPECT_EQ(a.lerp(nullptr, std::numeric_limits<double>::quiet_NaN()), a);
}

TEST(VirelPaletteLerp, OutOfRangeProgressStaysWithinColourChannels) {
    const VirelPalette& a = VirelPalette::dark();
    const VirelPalette& b = VirelPalette::light();
    // Unbounded, the red of the background would leave the channel on both sides: 10 + 232 * 4 =
    // 938 and 10 - 232 * 3 = -686.
    for (double t : {-3.0, 4.0, std::numeric_limits<double>::infinity()}) {
        for (const QColor& c : a.lerp(&b, t).colors) {
            EXPECT_TRUE(c.isValid());
            EXPECT_EQ(c.alpha(), 255);
        }
    }
}

TEST(WithAlpha, SetsTheOpacityAndKeepsTheColour) {
    const QColor c = withAlpha(QColor(0x5B, 0xB8, 0xFF), 0.18);
    EXPECT_EQ(c.rgb(), QColor(0x5B, 0xB8, 0xFF).rgb());
    EXPECT_EQ(c.alpha(), 46);  // 0.18 * 255 rounded
}

}  // namespace
}  // namespace virel::design
