#pragma once

#include "virel_design/src/virel_appearance.h"
#include "virel_design/src/virel_palette.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

namespace virel::design {

enum class VirelBrightness { dark, light };

// One text role of the theme. Sizes and letter spacing are logical pixels; lineHeight is a multiple of the size.
struct VirelTextStyle {
    int size = 14;
    int weight = 400;
    double letterSpacing = 0.0;
    double lineHeight = 0.0;  // 0: the font's own line spacing
    QColor color;

    QFont font() const;
};

struct VirelTextTheme {
    VirelTextStyle displayLarge;
    VirelTextStyle headlineMedium;  // guide titles
    VirelTextStyle titleMedium;
    VirelTextStyle bodyMedium;
    VirelTextStyle bodySmall;
    VirelTextStyle labelLarge;  // panel titles, dialog buttons
};

struct VirelColorScheme {
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
};

// The application theme of one palette: the colour scheme and text roles the controls read, the QPalette and
// the style sheet that give the standard Qt widgets the same look. Immutable once built.
struct VirelTheme {
    VirelPalette palette;
    VirelBrightness brightness = VirelBrightness::dark;
    VirelColorScheme colorScheme;
    QColor scaffoldBackground;
    QColor canvasColor;
    QColor dividerColor;
    QString fontFamily;
    VirelTextTheme textTheme;
    QPalette qpalette;
    QString styleSheet;

    // The theme of an appearance's built-in palette.
    static VirelTheme of(VirelAppearance appearance);
    // The theme built from any palette (an interpolated one included).
    static VirelTheme build(const VirelPalette& palette);

    // The application's base font (body-medium).
    QFont baseFont() const;
};

// The theme's text roles for a palette (sizes, weights and spacing are the same in every palette).
VirelTextTheme buildTextTheme(const VirelPalette& palette);

// The text roles built once, for a control that needs only a role's font or line height. Their colours are the
// dark palette's: a control paints in the colour of the palette it is shown in.
const VirelTextTheme& textStyles();

// The generated style sheet of a theme (see virel_style_sheet.cpp).
QString buildStyleSheet(const VirelTheme& theme);

// The QPalette of a theme's palette.
QPalette buildQPalette(const VirelPalette& palette, const QColor& onPrimary);

}  // namespace virel::design
