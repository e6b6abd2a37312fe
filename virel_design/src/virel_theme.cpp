/*
 * Derives a complete theme from a palette: the colour scheme and plain colours are copied from its
 * roles, then the text roles, the QPalette and finally the style sheet are built. A named
 * appearance takes the same path through its built-in palette, so an interpolated palette yields a
 * theme in exactly the same way.
 */
#include "virel_design/src/virel_theme.h"

#include "virel_design/src/virel_fonts.h"

namespace virel::design {

// A QFont carries neither lineHeight nor color, so whoever draws the text has to apply those two
// from the style.
QFont VirelTextStyle::font() const { return interfaceFont(size, weight, letterSpacing); }

VirelTheme VirelTheme::of(VirelAppearance appearance) { return build(VirelPalette::builtIn(appearance)); }

VirelTheme VirelTheme::build(const VirelPalette& p) {
    VirelTheme t;
    t.palette = p;
    // Only the light appearance counts as light; soft and dark both give dark brightness. For an
    // interpolated palette the brightness therefore switches at t = 0.5, while the colours change
    // gradually.
    const bool light = p.appearance == VirelAppearance::light;
    t.brightness = light ? VirelBrightness::light : VirelBrightness::dark;

    t.colorScheme.primary = p.accent();
    t.colorScheme.onPrimary = onAccent(p);
    t.colorScheme.secondary = p.amber();
    t.colorScheme.onSecondary = p.background();
    t.colorScheme.error = p.danger();
    t.colorScheme.onError = Qt::white;
    t.colorScheme.surface = p.surface();
    t.colorScheme.onSurface = p.text();

    t.scaffoldBackground = p.background();
    t.canvasColor = p.background();
    t.dividerColor = p.border();
    t.fontFamily = kInterfaceFontFamily;

    t.textTheme = buildTextTheme(p);
    t.qpalette = buildQPalette(p, t.colorScheme.onPrimary);
    // Has to come last: the style sheet reads the palette and onPrimary from t, and an onPrimary
    // not yet set would be written as black.
    t.styleSheet = buildStyleSheet(t);
    return t;
}

VirelTextTheme buildTextTheme(const VirelPalette& p) {
    // Sizes and line heights of the standard type scale; weights, spacing and colours are the theme's own.
    VirelTextTheme t;
    // The fourth value is a factor, written as line height over size: 57 * (64 / 57) gives lines
    // of 64 pixels.
    t.displayLarge = {57, 700, 2.0, 64.0 / 57.0, p.accent()};
    t.headlineMedium = {28, 600, 0.8, 36.0 / 28.0, p.text()};
    t.titleMedium = {16, 600, 0.15, 24.0 / 16.0, p.text()};
    t.bodyMedium = {14, 400, 0.25, 1.4, p.text()};
    t.bodySmall = {12, 400, 0.4, 16.0 / 12.0, p.textSecondary()};
    t.labelLarge = {14, 600, 1.2, 20.0 / 14.0, p.accent()};
    return t;
}

const VirelTextTheme& textStyles() {
    static const VirelTextTheme styles = buildTextTheme(VirelPalette::dark());
    return styles;
}

// Passes no letter spacing, unlike font(), so the 0.25 of the body-medium role is not handed on
// here.
QFont VirelTheme::baseFont() const { return interfaceFont(textTheme.bodyMedium.size, textTheme.bodyMedium.weight); }

QPalette buildQPalette(const VirelPalette& p, const QColor& onPrimary) {
    QPalette q;
    // Active and Inactive get the same colours, so a window looks the same when it loses focus.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        q.setColor(g, QPalette::Window, p.background());
        q.setColor(g, QPalette::WindowText, p.text());
        q.setColor(g, QPalette::Base, p.panel());
        q.setColor(g, QPalette::AlternateBase, p.surface());
        q.setColor(g, QPalette::ToolTipBase, p.panel());
        q.setColor(g, QPalette::ToolTipText, p.text());
        q.setColor(g, QPalette::PlaceholderText, p.textMuted());
        q.setColor(g, QPalette::Text, p.text());
        q.setColor(g, QPalette::Button, p.panel());
        q.setColor(g, QPalette::ButtonText, p.text());
        q.setColor(g, QPalette::BrightText, p.danger());
        // The bevel shades are mixed from the border colour: a channel of 40 in the border and 240
        // in the text gives 90 at 0.25.
        q.setColor(g, QPalette::Light, lerpColor(p.border(), p.text(), 0.25));
        q.setColor(g, QPalette::Midlight, lerpColor(p.border(), p.text(), 0.12));
        q.setColor(g, QPalette::Mid, p.border());
        q.setColor(g, QPalette::Dark, lerpColor(p.border(), p.background(), 0.5));
        q.setColor(g, QPalette::Shadow, lerpColor(p.background(), Qt::black, 0.5));
        q.setColor(g, QPalette::Highlight, p.accent());
        q.setColor(g, QPalette::HighlightedText, onPrimary);
        q.setColor(g, QPalette::Link, p.accent());
        q.setColor(g, QPalette::LinkVisited, p.accentDim());
    }
    // These overrides must follow the loop, which also fills the Disabled group and would
    // overwrite them.
    q.setColor(QPalette::Disabled, QPalette::WindowText, p.textMuted());
    q.setColor(QPalette::Disabled, QPalette::Text, p.textMuted());
    q.setColor(QPalette::Disabled, QPalette::ButtonText, p.textMuted());
    q.setColor(QPalette::Disabled, QPalette::Highlight, p.border());
    return q;
}

}  // namespace virel::design
