#pragma once

#include "virel_design/src/controls/icon_button.h"

namespace virel {

// The file screen's icon buttons (the toolbar's actions, a filter's clear, a transfer's cancel): a rounded
// square, its icon dimmed while disabled.
inline design::IconButtonLook sftpIconLook(int size = 32, int iconSize = 18) {
    design::IconButtonLook look;
    look.size = size;
    look.iconSize = iconSize;
    look.inset = 1;
    look.radius = 6;
    look.disabledAlpha = 0.35;
    return look;
}

}  // namespace virel
