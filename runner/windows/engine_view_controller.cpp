/*
 * Wraps the engine's C handle in an owning C++ object. `create` flattens the project into a C
 * description and passes it to the engine; the other methods forward to the C functions with the
 * stored handle. Destroying the wrapper ends the view and the engine, so pointers obtained from it
 * must not be used afterwards.
 */
#include "runner/windows/engine_view_controller.h"

#include <string>
#include <vector>

namespace virel::runner {

std::unique_ptr<EngineViewController> EngineViewController::create(int width, int height,
                                                                   const EngineProject& project) {
    // The engine copies what it needs during the call; the pointers only have to live until it returns.
    std::vector<const char*> arguments;
    arguments.reserve(project.entryPointArguments().size());
    // These pointers borrow the project's own strings, so `project` must not change before the
    // create call returns.
    for (const std::string& argument : project.entryPointArguments()) arguments.push_back(argument.c_str());
    virel_engine_project description{};
    description.assets_path = project.assetsPath().c_str();
    description.icu_data_path = project.icuDataPath().c_str();
    description.application_path = project.applicationPath().c_str();
    description.argument_count = arguments.size();
    description.arguments = arguments.data();

    virel_view_controller* controller = virel_engine_view_controller_create(width, height, &description);
    if (!controller) return nullptr;
    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<EngineViewController>(new EngineViewController(controller));
}

EngineViewController::~EngineViewController() { virel_engine_view_controller_destroy(controller_); }

virel_engine* EngineViewController::engine() const { return virel_engine_view_controller_engine(controller_); }

virel_view* EngineViewController::view() const { return virel_engine_view_controller_view(controller_); }

// A missing view passes through as a null window, not an error.
HWND EngineViewController::viewWindow() const { return virel_engine_view_native_window(view()); }

std::optional<LRESULT> EngineViewController::handleTopLevelMessage(HWND window, UINT message, WPARAM wparam,
                                                                   LPARAM lparam) {
    // Read only if the engine reports the message as handled; an empty optional lets the host
    // window process it further.
    LRESULT result = 0;
    if (virel_engine_view_controller_handle_top_level_message(controller_, window, message, wparam, lparam, &result)) {
        return result;
    }
    return std::nullopt;
}

void EngineViewController::forceRedraw() { virel_engine_view_controller_force_redraw(controller_); }

}  // namespace virel::runner
