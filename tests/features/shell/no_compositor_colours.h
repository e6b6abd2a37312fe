#pragma once

// The flat colours the no-compositor probe paints and its test reads back from the root window's grab.

#include <QColor>

#include <cstdlib>

namespace virel::test {

// The probe's window, away from every card, and the two pages of its nested scene.
inline const QColor kProbeWindowColor(200, 120, 40);
inline const QColor kProbeFirstPageColor(40, 160, 220);
inline const QColor kProbeSecondPageColor(60, 200, 90);

// A colour under the scrim's black at 0.54 (138 of 255).
inline QColor dimmedByScrim(const QColor& c) {
    auto channel = [](int v) { return v * (255 - 138) / 255; };
    return QColor(channel(c.red()), channel(c.green()), channel(c.blue()));
}

// Equal but for the rounding of the server's blending.
inline bool nearColour(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
}

}  // namespace virel::test
