/*
 * Turns a ratio into its warning colour and its percentage text; the higher bound is tested first,
 * so 0.95 gives danger, not amber.
 */
#include "app/features/ssh/host_metrics_panel_style.h"

#include <cmath>

namespace virel {

design::VirelColorRole levelColorRole(double ratio, design::VirelColorRole calm) {
    if (ratio >= 0.9) return design::VirelColorRole::danger;
    if (ratio >= 0.75) return design::VirelColorRole::amber;
    return calm;
}

// Rounding affects the text alone: 0.746 reads "75%" while levelColorRole still gives it the calm
// colour.
QString percentText(double ratio) { return QString::number(std::round(ratio * 100), 'f', 0) + QLatin1Char('%'); }

}  // namespace virel
