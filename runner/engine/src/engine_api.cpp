// The C entry points of the engine layer. The engine runs no application module: it checks that the project's
// files are there, keeps the registrars and the next-frame callback, and its view draws plain frames.
#include <windows.h>

#include <string>

#include "engine_state.h"
#include "trace.h"
#include "view.h"
#include "virel_engine/virel_engine.h"

using virel::engine::toHex;
using virel::engine::toUtf8;
using virel::engine::trace;

namespace {

// GetModuleFileNameW cuts a long path and returns the full buffer size, so a length equal to the
// size means "try again": the buffer grows from 260 to 520 to 1040 characters until the path fits.
// A failed call, or a path without a separator, gives ".", the current directory.
std::wstring executableFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return L".";
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

// Both a drive letter and a leading separator rule out a relative path: `data\assets` is relative,
// while `C:\data`, `C:data` and `\data` are not and reach the system unchanged.
bool isRelative(const std::wstring& path) {
    const bool drive = path.size() >= 2 && path[1] == L':';
    const bool rooted = !path.empty() && (path[0] == L'\\' || path[0] == L'/');
    return !drive && !rooted;
}

// Null and empty paths count as missing. A relative path is joined to the executable's folder, so
// the result does not depend on the current directory. Folders pass as well as files, which the
// assets path needs.
bool pathExists(const wchar_t* path) {
    if (!path || !*path) return false;
    std::wstring full(path);
    if (isRelative(full)) full = executableFolder() + L"\\" + full;
    return ::GetFileAttributesW(full.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string size(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace

// DestroyWindow sends WM_NCDESTROY before it returns, and the window procedure then writes to the
// view, so the view must still be alive here. If a parent window took the view's window down
// earlier, that handler has already set `window` to null and the call is skipped.
virel_view_controller::~virel_view_controller() {
    if (view && view->window) ::DestroyWindow(view->window);
    view.reset();
    engine.reset();
}

extern "C" {

// Failure is reported through the handle's contents, not a null return: without a project or with
// a missing path both engine and view stay null, and without a window only the view does. The
// caller owns the controller in each case and must destroy it.
virel_view_controller* virel_engine_view_controller_create(int width, int height, const virel_engine_project* project) {
    auto* controller = new virel_view_controller;
    trace("create " + size(width, height));
    if (!project) {
        trace("create failed: no project");
        return controller;
    }
    trace("assets " + toUtf8(project->assets_path));
    trace("icu " + toUtf8(project->icu_data_path));
    trace("application " + toUtf8(project->application_path));
    // Hex keeps each argument on one trace line even if it holds line breaks or bytes that are not
    // text: `a b` is written as 612062.
    for (size_t i = 0; i < project->argument_count; ++i) {
        const char* argument = project->arguments[i];
        trace("argument " + std::to_string(i) + " utf8:" + toHex(argument ? argument : ""));
    }
    for (const wchar_t* path : {project->assets_path, project->icu_data_path, project->application_path}) {
        if (!pathExists(path)) {
            trace("create failed: missing " + toUtf8(path));
            return controller;
        }
    }
    controller->engine = std::make_unique<virel_engine>();
    auto view = std::make_unique<virel_view>();
    view->engine = controller->engine.get();
    // The window keeps this raw pointer as its user data. Moving the unique_ptr into the
    // controller later does not move the object, so the pointer stays good.
    view->window = virel::engine::createViewWindow(view.get(), width, height);
    if (!view->window) {
        trace("create failed: no view window");
        return controller;
    }
    controller->view = std::move(view);
    // The engine starts drawing at once; its first frame may come before anyone waits for it.
    virel::engine::scheduleFrame(controller->view.get());
    return controller;
}

void virel_engine_view_controller_destroy(virel_view_controller* controller) {
    if (!controller) return;
    trace("destroy");
    delete controller;
}

virel_engine* virel_engine_view_controller_engine(virel_view_controller* controller) {
    return controller ? controller->engine.get() : nullptr;
}

virel_view* virel_engine_view_controller_view(virel_view_controller* controller) {
    return controller ? controller->view.get() : nullptr;
}

HWND virel_engine_view_native_window(virel_view* view) { return view ? view->window : nullptr; }

bool virel_engine_view_controller_handle_top_level_message(virel_view_controller*, HWND, UINT, WPARAM, LPARAM,
                                                           LRESULT*) {
    // Nothing of the top-level window concerns a view that only draws plain frames.
    return false;
}

void virel_engine_view_controller_force_redraw(virel_view_controller* controller) {
    trace("redraw");
    // Only posts a request: the frame is drawn when the message loop reaches it, not before this
    // call returns.
    if (controller && controller->view) virel::engine::scheduleFrame(controller->view.get());
}

void virel_engine_set_next_frame_callback(virel_engine* engine, virel_next_frame_callback callback, void* user_data) {
    if (!engine) return;
    trace("next frame callback");
    // There is one slot, so a second call before the next frame replaces the first, and a null
    // callback clears it. `user_data` must stay valid until the callback has run or been replaced.
    engine->nextFrame = callback;
    engine->nextFrameData = user_data;
}

void virel_engine_reload_system_fonts(virel_engine* engine) {
    if (engine) trace("reload fonts");
}

virel_plugin_registrar* virel_engine_plugin_registrar(virel_engine* engine, const char* plugin_name) {
    if (!engine) return nullptr;
    const std::string name = plugin_name ? plugin_name : "";
    trace("registrar " + name);
    // The engine owns the registrar. Each one is allocated separately, so pointers handed out
    // earlier survive growth of the vector and last as long as the engine. Asking twice for one
    // name makes two registrars.
    engine->registrars.push_back(std::make_unique<virel_plugin_registrar>(virel_plugin_registrar{name}));
    return engine->registrars.back().get();
}

void virel_plugin_registrar_register(virel_plugin_registrar* registrar, const char* plugin) {
    if (!registrar) return;
    trace("registered " + registrar->name + " " + (plugin ? plugin : ""));
}

}  // extern "C"
