#pragma once

#include "virel_design/src/virel_appearance.h"

#include <QColor>

#include <array>

class QWidget;

namespace virel::design {

// The fifteen colour roles of a palette, in the palette's field order.
enum class VirelColorRole {
    background,
    surface,
    panel,
    border,
    accent,
    accentDim,
    amber,
    danger,
    success,
    text,
    textSecondary,
    textMuted,
    warning,
    violet,
    red,
};
inline constexpr int kVirelColorRoleCount = 15;

// One appearance's named colours. Screens never name colour values: they take the active palette with of() and
// pick a colour by its role, so that a change of appearance reaches every control.
struct VirelPalette {
    VirelAppearance appearance = VirelAppearance::dark;
    std::array<QColor, kVirelColorRoleCount> colors;

    QColor color(VirelColorRole role) const { return colors[static_cast<int>(role)]; }
    QColor background() const { return color(VirelColorRole::background); }
    QColor surface() const { return color(VirelColorRole::surface); }
    QColor panel() const { return color(VirelColorRole::panel); }
    QColor border() const { return color(VirelColorRole::border); }
    QColor accent() const { return color(VirelColorRole::accent); }
    QColor accentDim() const { return color(VirelColorRole::accentDim); }
    QColor amber() const { return color(VirelColorRole::amber); }
    QColor danger() const { return color(VirelColorRole::danger); }
    QColor success() const { return color(VirelColorRole::success); }
    QColor text() const { return color(VirelColorRole::text); }
    QColor textSecondary() const { return color(VirelColorRole::textSecondary); }
    QColor textMuted() const { return color(VirelColorRole::textMuted); }
    QColor warning() const { return color(VirelColorRole::warning); }
    QColor violet() const { return color(VirelColorRole::violet); }
    QColor red() const { return color(VirelColorRole::red); }

    // The built-in palettes.
    static const VirelPalette& dark();
    static const VirelPalette& soft();
    static const VirelPalette& light();
    // light -> light, soft -> soft, anything else -> dark.
    static const VirelPalette& builtIn(VirelAppearance appearance);

    // The active palette for a widget: the one of the installed ThemeController (interpolated while the theme
    // animates), or the dark palette when no theme is installed. Never fails.
    static VirelPalette of(const QWidget* context);

    // Interpolation while the theme animates. Without another palette (nullptr) the receiver comes back
    // unchanged. The appearance is the receiver's while t < 0.5 and other's from 0.5 on, also for a NaN t; the
    // colours follow the same rule for a NaN t (they end at other's), since a NaN colour channel has no value.
    VirelPalette lerp(const VirelPalette* other, double t) const;

    bool operator==(const VirelPalette& other) const = default;
};

// The colour with its opacity set to alpha (0..1).
QColor withAlpha(QColor color, double alpha);

// Linear interpolation of two colours, channel by channel (alpha included); t is not clamped, the channels are.
QColor lerpColor(const QColor& a, const QColor& b, double t);

// Text and icons drawn on the accent: white in the light appearance, the page background otherwise.
QColor onAccent(const VirelPalette& palette);

}  // namespace virel::design
