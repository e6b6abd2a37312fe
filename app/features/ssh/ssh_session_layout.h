#pragma once

#include <chrono>

namespace virel {

// Where the host-metrics panel goes in the SSH screen's terminal area: over the terminal (below 640 wide) or
// beside it, and how wide it is.
struct SshMetricsLayout {
    static constexpr double kOverlayBelow = 640;

    bool show = false;
    bool overlay = false;
    double panelWidth = 0;

    // The panel shows only while the user has it open, the shell is connected and the session is the active one.
    static SshMetricsLayout of(bool metricsOpen, bool remoteClosed, bool active, double availableWidth);
    // 0.92 of the width clamped to 260..360 over the terminal, 0.34 clamped to 260..320 beside it.
    static double panelWidthFor(double availableWidth, bool overlay);
};

// The panel's polling period: the setting clamped to 3..30 seconds.
std::chrono::seconds metricsPollInterval(int pollSeconds);

}  // namespace virel
