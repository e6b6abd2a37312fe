/*
 * Pure arithmetic for the metrics panel: whether it shows, whether it covers the terminal, how
 * wide it is and how often it polls.
 */
#include "app/features/ssh/ssh_session_layout.h"

#include <algorithm>

namespace virel {

SshMetricsLayout SshMetricsLayout::of(bool metricsOpen, bool remoteClosed, bool active, double availableWidth) {
    SshMetricsLayout layout;
    layout.show = metricsOpen && !remoteClosed && active;
    if (!layout.show) return layout;
    // At exactly 640 the panel still sits beside the terminal: 640 * 0.34 = 217.6, raised to 260.
    layout.overlay = availableWidth < kOverlayBelow;
    layout.panelWidth = panelWidthFor(availableWidth, layout.overlay);
    return layout;
}

double SshMetricsLayout::panelWidthFor(double availableWidth, bool overlay) {
    return overlay ? std::clamp(availableWidth * 0.92, 260.0, 360.0) : std::clamp(availableWidth * 0.34, 260.0, 320.0);
}

std::chrono::seconds metricsPollInterval(int pollSeconds) {
    return std::chrono::seconds(std::clamp(pollSeconds, 3, 30));
}

}  // namespace virel
