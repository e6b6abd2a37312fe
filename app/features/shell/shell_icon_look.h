#pragma once

#include "virel_design/src/controls/icon_button.h"

namespace virel {

// The shell's icon buttons (header actions, a tab's close, a settings row's action): a round target of 40 x 40
// at any icon size, so that it stays easy to hit, ringed while it has the focus from the keyboard.
inline design::IconButtonLook shellIconLook(int iconSize) {
    design::IconButtonLook look;
    look.size = 40;
    look.iconSize = iconSize;
    look.shape = design::IconButtonShape::circle;
    look.inset = 2;
    look.focusRing = design::IconButtonFocusRing::keyboard;
    return look;
}

}  // namespace virel
