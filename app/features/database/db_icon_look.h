#pragma once

#include "virel_design/src/controls/icon_button.h"

namespace virel {

// The database screen's icon buttons (refresh, stop, close, paging): a square of the icon's size and 12 with
// slightly rounded corners, its icon muted and faint while disabled.
inline design::IconButtonLook dbIconLook(int iconSize) {
    design::IconButtonLook look;
    look.size = iconSize + 12;
    look.iconSize = iconSize;
    look.radius = 4;
    look.disabledColor = design::VirelColorRole::textMuted;
    look.disabledAlpha = 0.5;
    return look;
}

}  // namespace virel
