/*
 * Ties one C++ object to one top-level window. openWindow passes the object as the creation
 * parameter, routeMessage stores it in the window's user data on WM_NCCREATE, and later messages
 * go from there to the virtual handleMessage. The window class is shared by all objects: a static
 * count of live objects and a static flag decide when it is registered and unregistered.
 * closeWindow serves explicit closing, reopening, destruction and WM_DESTROY alike, so
 * onWindowDestroyed can run more than once for one window.
 */
#include "runner/windows/win32_window.h"

#include "runner/windows/resources/resource.h"
#include "runner/windows/title_bar_theme.h"
#include "virel_engine/virel_engine.h"

namespace virel::runner {
namespace {

constexpr wchar_t kWindowClassName[] = L"VIREL_RUNNER_WINDOW";

// Truncates toward zero: 15 logical units at a scale of 1.5 give 22, not 23.
int scaled(int logical, double scale) { return static_cast<int>(logical * scale); }

// Under per-monitor awareness of the first version the caption and borders scale only when asked; systems
// before Windows 10 1607 lack the function, so it is looked up, never imported.
void enableNonClientDpiScaling(HWND window) {
    const HMODULE user32 = ::LoadLibraryW(L"User32.dll");
    if (!user32) return;
    using EnableNonClientDpiScalingFunction = BOOL(WINAPI*)(HWND);
    const auto enable = reinterpret_cast<EnableNonClientDpiScalingFunction>(
        reinterpret_cast<void*>(::GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable) enable(window);
    ::FreeLibrary(user32);
}

}  // namespace

Win32Window::Win32Window() { ++liveWindowCount_; }

Win32Window::~Win32Window() {
    // Lowered first, so that the last object's closeWindow unregisters the class.
    --liveWindowCount_;
    // Called from this destructor, the virtual onWindowDestroyed resolves to the base version, so
    // a derived class must release its own resources in its own destructor.
    closeWindow();
}

const wchar_t* Win32Window::className() { return kWindowClassName; }

bool Win32Window::openWindow(const std::wstring& title, const Point& origin, const Size& size) {
    closeWindow();
    registerWindowClass();

    const POINT target{origin.x, origin.y};
    const HMONITOR monitor = ::MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    // 96 DPI is scale 1.0; at 144 DPI the scale is 1.5 and an origin of 10 becomes 15.
    const double scale = virel_engine_monitor_dpi(monitor) / 96.0;

    const HWND window = ::CreateWindowExW(
        0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, scaled(origin.x, scale), scaled(origin.y, scale),
        scaled(size.width, scale), scaled(size.height, scale), nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (!window) return false;
    applyTitleBarTheme(window);
    // WM_NCCREATE has already set mainHandle_ by now, so an override of onWindowCreated can use
    // the window and attach content.
    return onWindowCreated();
}

void Win32Window::closeWindow() {
    // The hook runs before DestroyWindow, so on a direct close an override still finds the window
    // alive. DestroyWindow then sends WM_DESTROY, which enters this method again and calls the
    // hook a second time; overrides must tolerate that.
    onWindowDestroyed();
    if (mainHandle_) {
        ::DestroyWindow(mainHandle_);
        mainHandle_ = nullptr;
    }
    // The child went with its parent; a handle kept past that could name an unrelated window later.
    contentHandle_ = nullptr;
    if (liveWindowCount_ == 0) unregisterWindowClass();
}

void Win32Window::attachContent(HWND content) {
    contentHandle_ = content;
    ::SetParent(content, mainHandle_);
    const RECT frame = clientRect();
    ::MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    ::SetFocus(content);
}

RECT Win32Window::clientRect() const {
    RECT frame{};
    ::GetClientRect(mainHandle_, &frame);
    return frame;
}

void Win32Window::setQuitWhenClosed(bool quitWhenClosed) { quitWhenClosed_ = quitWhenClosed; }

// ShowWindow reports the earlier visibility, not success, so false is the normal result for a
// window just opened.
bool Win32Window::reveal() { return ::ShowWindow(mainHandle_, SW_SHOWNORMAL) != 0; }

LRESULT Win32Window::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_DESTROY:
            // Cleared first, because the window is already being destroyed and closeWindow must
            // not call DestroyWindow on it again.
            mainHandle_ = nullptr;
            closeWindow();
            if (quitWhenClosed_) ::PostQuitMessage(0);
            return 0;
        case WM_DPICHANGED: {
            // The system proposes this rectangle for the new DPI; taking it over leads to WM_SIZE,
            // which refits the content.
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                           suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SIZE:
            // WM_SIZE can arrive before attachContent, when there is no child to fit.
            if (contentHandle_) {
                const RECT frame = clientRect();
                ::MoveWindow(contentHandle_, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                             TRUE);
            }
            return 0;
        case WM_ACTIVATE:
            if (contentHandle_) ::SetFocus(contentHandle_);
            return 0;
        case WM_DWMCOLORIZATIONCOLORCHANGED:
            applyTitleBarTheme(window);
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(mainHandle_, message, wparam, lparam);
}

bool Win32Window::onWindowCreated() { return true; }

void Win32Window::onWindowDestroyed() {}

LRESULT CALLBACK Win32Window::routeMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    // Storing the object this early lets the messages sent while CreateWindowExW is still running
    // reach handleMessage.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        auto* self = static_cast<Win32Window*>(create->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        self->mainHandle_ = window;
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
    // Messages that precede WM_NCCREATE, such as WM_GETMINMAXINFO, find no object yet and get the
    // default handling.
    if (auto* self = reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return self->handleMessage(window, message, wparam, lparam);
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

void Win32Window::registerWindowClass() {
    if (classRegistered_) return;
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = routeMessage;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP_ICON));
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // Without a brush the system does not erase the client area; covering it is left to the
    // content child.
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = kWindowClassName;
    ::RegisterClassW(&windowClass);
    classRegistered_ = true;
}

void Win32Window::unregisterWindowClass() {
    // While a window of the class is still being destroyed this fails and the caller's later call succeeds;
    // the flag only says no object relies on the class any more.
    ::UnregisterClassW(kWindowClassName, ::GetModuleHandleW(nullptr));
    classRegistered_ = false;
}

}  // namespace virel::runner
