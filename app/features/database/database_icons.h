#pragma once

#include "virel_design/src/virel_icon.h"

namespace virel {

// The database screen's own glyphs (the kit has none of them): a circular arrow, a stop sign in a ring, and the
// two chevrons of a collapsed and an expanded root.
design::VirelIcon refreshIcon();
design::VirelIcon stopIcon();
design::VirelIcon chevronDownIcon();
design::VirelIcon chevronRightIcon();

}  // namespace virel
