#include "runner/windows/engine_host_window.h"

#include "runner/windows/native_plugins.h"

namespace virel::runner {

EngineHostWindow::EngineHostWindow(const EngineProject& project) : project_(project) {}

EngineHostWindow::~EngineHostWindow() = default;

bool EngineHostWindow::onWindowCreated() {
    if (!Win32Window::onWindowCreated()) return false;

    const RECT frame = clientRect();
    viewController_ = EngineViewController::create(frame.right - frame.left, frame.bottom - frame.top, project_);
    if (!viewController_ || !viewController_->engine() || !viewController_->view()) return false;

    registerNativePlugins(viewController_->engine());
    attachContent(viewController_->viewWindow());
    virel_engine_set_next_frame_callback(viewController_->engine(), &EngineHostWindow::revealOnFrame, this);
    // The engine may have finished its first frame before the callback was set: a pending frame still comes.
    viewController_->forceRedraw();
    return true;
}

void EngineHostWindow::onWindowDestroyed() {
    // Forgotten before it is destroyed: the engine's view goes down while the main window still exists, and a
    // message arriving meanwhile is not offered to a half-destroyed engine.
    std::unique_ptr<EngineViewController> controller = std::move(viewController_);
    controller.reset();
}

LRESULT EngineHostWindow::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (viewController_) {
        if (const auto result = viewController_->handleTopLevelMessage(window, message, wparam, lparam)) {
            return *result;
        }
    }
    if (message == WM_FONTCHANGE && viewController_) {
        virel_engine_reload_system_fonts(viewController_->engine());
    }
    return Win32Window::handleMessage(window, message, wparam, lparam);
}

void EngineHostWindow::revealOnFrame(void* self) { static_cast<EngineHostWindow*>(self)->reveal(); }

}  // namespace virel::runner
