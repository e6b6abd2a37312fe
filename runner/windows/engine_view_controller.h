// Owns the engine's view controller, and with it the engine and its view, for the host window.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>

#include "runner/windows/engine_project.h"
#include "virel_engine/virel_engine.h"

namespace virel::runner {

class EngineViewController {
  public:
    // A controller with a view of width x height physical pixels started on `project`; null only when the
    // engine gave no controller at all. Its engine or view may still be missing.
    static std::unique_ptr<EngineViewController> create(int width, int height, const EngineProject& project);
    ~EngineViewController();

    EngineViewController(const EngineViewController&) = delete;
    EngineViewController& operator=(const EngineViewController&) = delete;

    virel_engine* engine() const;
    virel_view* view() const;
    HWND viewWindow() const;

    // The engine's answer when it handled the message, nothing when it declined it.
    std::optional<LRESULT> handleTopLevelMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void forceRedraw();

  private:
    explicit EngineViewController(virel_view_controller* controller) : controller_(controller) {}

    virel_view_controller* controller_;
};

}  // namespace virel::runner
