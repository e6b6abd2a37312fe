#pragma once

#include "virel_design/src/virel_icon.h"

namespace virel {

// The SSH screen's own glyphs (the kit has neither): a terminal window with a prompt, and a heart with a pulse
// line for the host metrics.
design::VirelIcon terminalIcon();
design::VirelIcon heartMonitorIcon();

}  // namespace virel
