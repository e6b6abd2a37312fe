#pragma once

#include "virel_design/src/virel_icon.h"

namespace virel {

// The database screen's own glyphs (the kit has none of them): a circular arrow, a stop sign in a ring, the two
// chevrons of a collapsed and an expanded root, the data tab's funnel, spark, check, pencil and bin, the triangle
// of a run and the SQL tab's clipboard.
design::VirelIcon refreshIcon();
design::VirelIcon stopIcon();
design::VirelIcon chevronDownIcon();
design::VirelIcon chevronRightIcon();
design::VirelIcon filterIcon();
design::VirelIcon sparkIcon();
design::VirelIcon checkIcon();
design::VirelIcon editIcon();
design::VirelIcon deleteIcon();
design::VirelIcon pasteIcon();
design::VirelIcon playIcon();

}  // namespace virel
