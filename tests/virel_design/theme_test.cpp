/*
 * Checks the theme derived from each appearance: brightness, colour scheme, QPalette, style sheet
 * and text roles. VirelTheme::of is called directly and its fields are compared with the palette
 * of the same appearance; nothing is installed on the application. Only the style sheet test
 * builds a widget and reads back its pixels.
 */
#include "virel_design/src/virel_theme.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace virel::design {
namespace {

TEST(VirelTheme, SoftIsADarkThemeWithItsBackgroundOnTheAccent) {
    const VirelTheme t = VirelTheme::of(VirelAppearance::soft);
    EXPECT_EQ(t.brightness, VirelBrightness::dark);
    EXPECT_EQ(t.colorScheme.onPrimary, QColor(0x1A, 0x22, 0x2D));
    EXPECT_EQ(t.scaffoldBackground, QColor(0x1A, 0x22, 0x2D));
    EXPECT_EQ(t.palette, VirelPalette::soft());
}

TEST(VirelTheme, LightIsALightThemeWithWhiteOnTheAccent) {
    const VirelTheme t = VirelTheme::of(VirelAppearance::light);
    EXPECT_EQ(t.brightness, VirelBrightness::light);
    EXPECT_EQ(t.colorScheme.onPrimary, QColor(Qt::white));
    EXPECT_EQ(t.colorScheme.surface, QColor(Qt::white));
}

TEST(VirelTheme, ColourSchemeFollowsThePalette) {
    const VirelTheme t = VirelTheme::of(VirelAppearance::dark);
    const VirelPalette& p = VirelPalette::dark();
    EXPECT_EQ(t.brightness, VirelBrightness::dark);
    EXPECT_EQ(t.colorScheme.primary, p.accent());
    // Content on the accent takes the background colour here, as in soft, while the light theme
    // uses white.
    EXPECT_EQ(t.colorScheme.onPrimary, p.background());
    EXPECT_EQ(t.colorScheme.secondary, p.amber());
    EXPECT_EQ(t.colorScheme.onSecondary, p.background());
    EXPECT_EQ(t.colorScheme.error, p.danger());
    EXPECT_EQ(t.colorScheme.onError, QColor(Qt::white));
    EXPECT_EQ(t.colorScheme.onSurface, p.text());
    EXPECT_EQ(t.dividerColor, p.border());
    EXPECT_EQ(t.fontFamily, QStringLiteral("Segoe UI"));
}

TEST(VirelTheme, QPaletteCarriesTheRolesOfThePalette) {
    for (VirelAppearance a : {VirelAppearance::dark, VirelAppearance::soft, VirelAppearance::light}) {
        const VirelTheme t = VirelTheme::of(a);
        const VirelPalette& p = t.palette;
        EXPECT_EQ(t.qpalette.color(QPalette::Window), p.background());
        EXPECT_EQ(t.qpalette.color(QPalette::WindowText), p.text());
        EXPECT_EQ(t.qpalette.color(QPalette::Base), p.panel());
        EXPECT_EQ(t.qpalette.color(QPalette::Highlight), p.accent());
        // Compared with onPrimary rather than a fixed palette role, because that colour is the
        // background in dark and soft but white in light.
        EXPECT_EQ(t.qpalette.color(QPalette::HighlightedText), t.colorScheme.onPrimary);
        EXPECT_EQ(t.qpalette.color(QPalette::PlaceholderText), p.textMuted());
        EXPECT_EQ(t.qpalette.color(QPalette::ToolTipBase), p.panel());
        // The disabled group has to be named: color() with a role alone reads the palette's
        // current group.
        EXPECT_EQ(t.qpalette.color(QPalette::Disabled, QPalette::Text), p.textMuted());
    }
}

// The generated style sheet must parse and reach the standard widgets: an input is filled with the panel
// colour inside a 1-px outline in the border colour.
TEST(VirelTheme, StyleSheetDrawsInputsFilledWithAnOutline) {
    const VirelTheme t = VirelTheme::of(VirelAppearance::light);
    QLineEdit edit;
    // Set on this widget and not on the application, so the sheet cannot reach other tests.
    edit.setStyleSheet(t.styleSheet);
    edit.resize(200, 32);
    const QImage image = edit.grab().toImage();
    // (100, 16) is the middle of the 200 by 32 field, which is empty, so no text covers the fill.
    // rgb() leaves alpha out of the comparison.
    EXPECT_EQ(image.pixelColor(100, 16).rgb(), t.palette.panel().rgb());
    // Row 0 is the top edge, where the 1-px outline lies; half way along it the corners have no
    // influence.
    EXPECT_EQ(image.pixelColor(100, 0).rgb(), t.palette.border().rgb());
}

TEST(VirelTheme, TextRolesOfTheControls) {
    // Copies the text theme out of the temporary VirelTheme, which is gone after this statement.
    const VirelTextTheme text = VirelTheme::of(VirelAppearance::dark).textTheme;
    EXPECT_EQ(text.headlineMedium.weight, 600);
    EXPECT_DOUBLE_EQ(text.headlineMedium.letterSpacing, 0.8);
    EXPECT_EQ(text.headlineMedium.color, VirelPalette::dark().text());
    EXPECT_EQ(text.labelLarge.weight, 600);
    EXPECT_DOUBLE_EQ(text.labelLarge.letterSpacing, 1.2);
    EXPECT_EQ(text.labelLarge.color, VirelPalette::dark().accent());
    EXPECT_EQ(text.displayLarge.weight, 700);
    EXPECT_DOUBLE_EQ(text.displayLarge.letterSpacing, 2.0);
    EXPECT_DOUBLE_EQ(text.bodyMedium.lineHeight, 1.4);
    EXPECT_EQ(text.bodySmall.color, VirelPalette::dark().textSecondary());
    EXPECT_EQ(text.labelLarge.font().family(), QStringLiteral("Segoe UI"));
}

}  // namespace
}  // namespace virel::design
