// What lies behind the engine's opaque handles.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "virel_engine/virel_engine.h"

struct virel_plugin_registrar {
    std::string name;
};

struct virel_engine {
    std::vector<std::unique_ptr<virel_plugin_registrar>> registrars;
    virel_next_frame_callback nextFrame = nullptr;
    void* nextFrameData = nullptr;
    unsigned long long framesDrawn = 0;
};

struct virel_view {
    virel_engine* engine = nullptr;
    HWND window = nullptr;
    bool framePending = false;
};

struct virel_view_controller {
    // The destructor ends the view before the engine: its window may still draw a frame that touches the engine.
    std::unique_ptr<virel_engine> engine;
    std::unique_ptr<virel_view> view;

    ~virel_view_controller();
};
