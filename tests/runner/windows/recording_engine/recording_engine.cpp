// An engine with the real one's exports that records every call in order and answers as the test asks. Its
// view is a real window, so that the host can attach and size it.
#include <windows.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "recording_engine_control.h"
#include "virel_engine/virel_engine.h"

// Keeps the plugin's name so that the later register call, which receives only this pointer, can
// log whose registrar it was.
struct virel_plugin_registrar {
    std::string name;
};

// Owns the registrars through pointers, so the addresses handed out stay valid when the vector
// grows. They end with the engine.
struct virel_engine {
    std::vector<std::unique_ptr<virel_plugin_registrar>> registrars;
};

struct virel_view {
    HWND window = nullptr;
};

// Either member may be null: that is how the two failure modes show themselves to the host.
struct virel_view_controller {
    std::unique_ptr<virel_engine> engine;
    std::unique_ptr<virel_view> view;
};

namespace {

// State shared by the control functions and the engine's exports. No lock guards it, so the calls
// have to come from one thread at a time.
struct Recorder {
    int mode = recording_engine_complete;
    std::string log;
    // Backs the pointer given out by recording_engine_log, so recording more lines does not
    // disturb text a caller is still reading.
    std::string logCopy;
    std::map<UINT, LRESULT> handled;
    virel_next_frame_callback nextFrame = nullptr;
    void* nextFrameData = nullptr;
};

Recorder& recorder() {
    static Recorder instance;
    return instance;
}

void record(const std::string& line) {
    recorder().log += line;
    recorder().log += '\n';
}

std::string hex(UINT value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// Returns null when the class cannot be registered or the window cannot be created.
HWND makeViewWindow(int width, int height) {
    // A class name can be registered only once per module, so the static keeps the first result
    // for all later views.
    static const bool registered = [] {
        WNDCLASSW viewClass{};
        viewClass.lpfnWndProc = ::DefWindowProcW;
        viewClass.hInstance = ::GetModuleHandleW(nullptr);
        viewClass.lpszClassName = L"RecordingEngineView";
        return ::RegisterClassW(&viewClass) != 0;
    }();
    if (!registered) return nullptr;
    // A WS_CHILD window needs a parent, and the create call brings none; the message-only parent
    // serves until the host attaches the view to its own window.
    return ::CreateWindowExW(0, L"RecordingEngineView", L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, HWND_MESSAGE,
                             nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

extern "C" {

// Leaves logCopy alone, so text fetched earlier survives a reset. Controllers that still exist are
// not touched.
void recording_engine_reset(int mode) {
    recorder().mode = mode;
    recorder().log.clear();
    recorder().handled.clear();
    recorder().nextFrame = nullptr;
    recorder().nextFrameData = nullptr;
}

// A second call for the same message replaces the first answer.
void recording_engine_handle(UINT message, LRESULT result) { recorder().handled[message] = result; }

void recording_engine_note(const char* line) { record(line ? line : ""); }

// The pointer is good until the next call of this function, which overwrites the copy.
const char* recording_engine_log(void) {
    recorder().logCopy = recorder().log;
    return recorder().logCopy.c_str();
}

// The slot is emptied before the callback runs, so a callback may ask for another frame without
// that request being lost.
bool recording_engine_draw_frame(void) {
    const virel_next_frame_callback callback = recorder().nextFrame;
    void* const data = recorder().nextFrameData;
    recorder().nextFrame = nullptr;
    recorder().nextFrameData = nullptr;
    if (!callback) return false;
    callback(data);
    return true;
}

// The pointer is never null, even in the failure modes; the caller learns of a failure by asking
// for the engine or the view. The attempt is logged in each mode.
virel_view_controller* virel_engine_view_controller_create(int width, int height, const virel_engine_project*) {
    record("create " + std::to_string(width) + "x" + std::to_string(height));
    auto* controller = new virel_view_controller;
    if (recorder().mode == recording_engine_without_engine) return controller;
    controller->engine = std::make_unique<virel_engine>();
    if (recorder().mode == recording_engine_without_view) return controller;
    controller->view = std::make_unique<virel_view>();
    controller->view->window = makeViewWindow(width, height);
    return controller;
}

void virel_engine_view_controller_destroy(virel_view_controller* controller) {
    record("destroy");
    // The view's window may already be gone, since Windows destroys child windows together with
    // their parent.
    if (controller && controller->view && ::IsWindow(controller->view->window)) {
        ::DestroyWindow(controller->view->window);
    }
    delete controller;
}

// Lends the engine, which the controller keeps owning. Not logged, so asking does not show up in
// an expected list of calls.
virel_engine* virel_engine_view_controller_engine(virel_view_controller* controller) {
    return controller->engine.get();
}

virel_view* virel_engine_view_controller_view(virel_view_controller* controller) { return controller->view.get(); }

HWND virel_engine_view_native_window(virel_view* view) {
    record("native window");
    return view ? view->window : nullptr;
}

bool virel_engine_view_controller_handle_top_level_message(virel_view_controller*, HWND, UINT message, WPARAM, LPARAM,
                                                           LRESULT* result) {
    // Logged before the lookup, so declined messages are on record too. The result is written only
    // when an answer was set.
    record("offer " + hex(message));
    const auto handled = recorder().handled.find(message);
    if (handled == recorder().handled.end()) return false;
    *result = handled->second;
    return true;
}

void virel_engine_view_controller_force_redraw(virel_view_controller*) { record("redraw"); }

// Only stores the request, replacing any earlier one; it runs when the test calls
// recording_engine_draw_frame.
void virel_engine_set_next_frame_callback(virel_engine*, virel_next_frame_callback callback, void* user_data) {
    record("next frame callback");
    recorder().nextFrame = callback;
    recorder().nextFrameData = user_data;
}

void virel_engine_reload_system_fonts(virel_engine*) { record("reload fonts"); }

// Each call makes a new registrar, also for a repeated name. The engine must not be null here.
virel_plugin_registrar* virel_engine_plugin_registrar(virel_engine* engine, const char* plugin_name) {
    record(std::string("registrar ") + plugin_name);
    engine->registrars.push_back(std::make_unique<virel_plugin_registrar>(virel_plugin_registrar{plugin_name}));
    return engine->registrars.back().get();
}

void virel_plugin_registrar_register(virel_plugin_registrar* registrar, const char* plugin) {
    record("registered " + registrar->name + " " + plugin);
}

// The same 96 for every monitor, so sizes derived from it do not depend on the machine running the
// tests.
UINT virel_engine_monitor_dpi(HMONITOR) { return USER_DEFAULT_SCREEN_DPI; }

void virel_engine_sync_output_streams(void) { record("sync output streams"); }

}  // extern "C"
