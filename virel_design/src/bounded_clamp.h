#pragma once

#include <algorithm>
#include <cmath>

namespace virel::design {

// Clamps v to lo..hi without the undefined behaviour of std::clamp when the bounds cross: a window too small
// for a lower bound (a dialog's minimum height, a pane's minimum width) gets the smaller bound, so sizes shrink
// and clip instead of overflowing. A NaN value gives the lower bound.
inline double boundedClamp(double v, double lo, double hi) {
    if (lo > hi) return hi;
    if (std::isnan(v)) return lo;
    return std::min(std::max(v, lo), hi);
}

}  // namespace virel::design
