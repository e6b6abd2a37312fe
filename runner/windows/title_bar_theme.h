// The title bar follows the user's light or dark app setting.
#pragma once

#include <windows.h>

namespace virel::runner {

// Reads "AppsUseLightTheme" of the current user and sets the window's dark-mode attribute to match; leaves the
// title bar as the system draws it when the value cannot be read.
void applyTitleBarTheme(HWND window);

}  // namespace virel::runner
