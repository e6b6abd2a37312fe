#include "virel_design/src/virel_palette.h"

#include "virel_design/src/theme_controller.h"

#include <algorithm>
#include <cmath>

namespace virel::design {
namespace {

VirelPalette makePalette(VirelAppearance appearance, std::array<QRgb, kVirelColorRoleCount> rgb) {
    VirelPalette p;
    p.appearance = appearance;
    for (int i = 0; i < kVirelColorRoleCount; ++i) p.colors[i] = QColor::fromRgb(rgb[i] | 0xFF000000u);
    return p;
}

int lerpChannel(int a, int b, double t) {
    const double v = a + (b - a) * t;
    return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0)));
}

}  // namespace

// Field order: background, surface, panel, border, accent, accentDim, amber, danger, success, text,
// textSecondary, textMuted, warning, violet, red.
const VirelPalette& VirelPalette::dark() {
    static const VirelPalette p = makePalette(
        VirelAppearance::dark, {0x0A1017, 0x141C28, 0x1C2736, 0x2A3848, 0x5BB8FF, 0x3A7FB0, 0xF0A202, 0xFF5C5C,
                                0x3DDC97, 0xE8EEF4, 0x9AADC0, 0x667A8F, 0xF0A202, 0x7B8CFF, 0xFF6B6B});
    return p;
}

const VirelPalette& VirelPalette::soft() {
    static const VirelPalette p = makePalette(
        VirelAppearance::soft, {0x1A222D, 0x232D3B, 0x2C3848, 0x3A4A5C, 0x6EC1FF, 0x4A90B8, 0xE0A84A, 0xE57373,
                                0x56C596, 0xF0F4F8, 0xB0C0D0, 0x8494A8, 0xE0A84A, 0x8B9BFF, 0xE88484});
    return p;
}

const VirelPalette& VirelPalette::light() {
    static const VirelPalette p = makePalette(
        // Accent, amber and warning a little darker than first drawn: at 0B5FFF and A65C00 text in them stood
        // below 4.5:1 on the panel colour.
        VirelAppearance::light, {0xF2F5F9, 0xFFFFFF, 0xE8EEF5, 0xC5D0DC, 0x0A58F0, 0x3D7CF0, 0x9E5800, 0xC62828,
                                 0x157A41, 0x12181F, 0x3E4A59, 0x5C6B7A, 0x9E5800, 0x3949AB, 0xC62828});
    return p;
}

const VirelPalette& VirelPalette::builtIn(VirelAppearance appearance) {
    switch (appearance) {
        case VirelAppearance::light:
            return light();
        case VirelAppearance::soft:
            return soft();
        default:
            return dark();
    }
}

VirelPalette VirelPalette::of(const QWidget* context) {
    if (const ThemeController* theme = ThemeController::of(context)) return theme->palette();
    return dark();
}

VirelPalette VirelPalette::lerp(const VirelPalette* other, double t) const {
    if (!other) return *this;
    const bool nan = std::isnan(t);
    VirelPalette out;
    out.appearance = (t < 0.5) ? appearance : other->appearance;  // false for NaN as well
    const double ct = nan ? 1.0 : t;
    for (int i = 0; i < kVirelColorRoleCount; ++i) out.colors[i] = lerpColor(colors[i], other->colors[i], ct);
    return out;
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

QColor lerpColor(const QColor& a, const QColor& b, double t) {
    // A NaN or infinite progress would make channels NaN (0 x infinity): end at b, keep far values finite.
    if (std::isnan(t)) t = 1.0;
    t = std::clamp(t, -1.0e6, 1.0e6);
    return QColor(lerpChannel(a.red(), b.red(), t), lerpChannel(a.green(), b.green(), t),
                  lerpChannel(a.blue(), b.blue(), t), lerpChannel(a.alpha(), b.alpha(), t));
}

QColor onAccent(const VirelPalette& palette) {
    return palette.appearance == VirelAppearance::light ? QColor(Qt::white) : palette.background();
}

}  // namespace virel::design
