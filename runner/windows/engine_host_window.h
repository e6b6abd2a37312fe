// The runner's main window: starts the engine on the project once the window exists, puts the engine's view
// into the client area, registers the native plug-ins, and shows itself when the engine has drawn its first
// frame. Every top-level message goes to the engine first.
#pragma once

#include <memory>

#include "runner/windows/engine_project.h"
#include "runner/windows/engine_view_controller.h"
#include "runner/windows/win32_window.h"

namespace virel::runner {

class EngineHostWindow : public Win32Window {
  public:
    explicit EngineHostWindow(const EngineProject& project);
    ~EngineHostWindow() override;

  protected:
    LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
    bool onWindowCreated() override;
    void onWindowDestroyed() override;

  private:
    static void revealOnFrame(void* self);

    // Declared in this order so that the controller, which may still call back into the window, ends first.
    EngineProject project_;
    std::unique_ptr<EngineViewController> viewController_;
};

}  // namespace virel::runner
