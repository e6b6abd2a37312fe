/*
 * Colour arithmetic for legible text: measures contrast, flattens a translucent colour onto its
 * ground, and shifts lightness until a required ratio is met.
 */
#include "virel_design/src/virel_contrast.h"

#include <algorithm>
#include <cmath>

namespace virel::design {
namespace {

double channel(int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The ground's alpha is ignored and the result is opaque: white at alpha 128 over black gives 128
// per channel.
QColor over(const QColor& top, const QColor& ground) {
    const double a = top.alphaF();
    auto mix = [a](int t, int g) { return static_cast<int>(std::lround(t * a + g * (1.0 - a))); };
    return QColor(mix(top.red(), ground.red()), mix(top.green(), ground.green()), mix(top.blue(), ground.blue()));
}

QColor readableOn(const QColor& colour, const QColor& ground, double minimum) {
    const QColor opaqueGround = ground.toRgb();
    QColor c = colour.toRgb();
    c.setAlpha(255);
    if (contrastRatio(c, opaqueGround) >= minimum) return c;
    // Near 0.18 black and white contrast about equally with the ground, roughly 4.6:1, so the
    // chosen direction can reach the default minimum.
    const bool lightGround = luminance(opaqueGround) > 0.18;
    float h = 0, s = 0, l = 0, a = 0;
    c.getHslF(&h, &s, &l, &a);
    // Steps of 1 % lightness towards black or white: the first that reaches the ratio.
    for (int step = 0; step < 100; ++step) {
        l = std::clamp(l + (lightGround ? -0.01f : 0.01f), 0.0f, 1.0f);
        const QColor candidate = QColor::fromHslF(h, s, l);
        if (contrastRatio(candidate, opaqueGround) >= minimum) return candidate;
    }
    // Reached when even the end of the scale misses the minimum, as with 21 on a mid grey; black
    // or white is then the closest available.
    return lightGround ? QColor(Qt::black) : QColor(Qt::white);
}

}  // namespace virel::design
