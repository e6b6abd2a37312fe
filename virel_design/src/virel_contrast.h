#pragma once

#include <QColor>

namespace virel::design {

// The WCAG contrast ratio of two opaque colours, 1 (the same) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

// A colour drawn over another at its own alpha, as a painter blends it.
QColor over(const QColor& top, const QColor& ground);

// The colour for text on the ground: itself when it reaches minimum against it, else the same hue made darker
// (on a light ground) or lighter (on a dark one) until it does. Kind colours are fixed and bright: on the light
// appearance's white they stood at 2:1.
QColor readableOn(const QColor& colour, const QColor& ground, double minimum = 4.5);

}  // namespace virel::design
