// The engine's view: a child-capable window that draws plain frames. A frame is drawn from a posted message,
// whether or not the window is visible yet, the way a renderer draws into its own surface; painting only
// shows it.
#pragma once

#include <windows.h>

#include "engine_state.h"

namespace virel::engine {

// Creates the window of `view` (not yet a child of anything) of the given size; null when it cannot be made.
HWND createViewWindow(virel_view* view, int width, int height);

// Makes a frame pending; frames asked for before the last one was drawn become one.
void scheduleFrame(virel_view* view);

}  // namespace virel::engine
