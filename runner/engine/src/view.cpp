/*
 * Runs the view window on two separate paths. Resizing or an outside request posts a draw message
 * through scheduleFrame; handling it counts and traces a frame, invalidates the window and fires
 * the one-shot next-frame callback. WM_PAINT only fills the pixels and leaves the count alone. The
 * window finds its virel_view through its user data, set at WM_NCCREATE and cleared at
 * WM_NCDESTROY, so the view must outlive the window.
 */
#include "view.h"

#include <string>

#include "trace.h"

namespace virel::engine {
namespace {

constexpr wchar_t kViewClassName[] = L"VirelEngineView";
constexpr UINT kDrawFrameMessage = WM_APP + 0x101;
constexpr COLORREF kFillColour = RGB(0x1F, 0x26, 0x33);
constexpr COLORREF kEdgeColour = RGB(0x5B, 0x8D, 0xEF);
constexpr int kEdgeWidth = 2;

// Looks the module up by an address inside this code, so the window class belongs to the module
// that holds its procedure, be it a DLL or the executable. The reference count is left unchanged,
// so there is nothing to release.
HMODULE thisModule() {
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

// A plain frame: the fill, with an edge of kEdgeWidth pixels along the view's own border, so that a picture
// of the window shows whether the view covers the client area to the last pixel.
void paintFrame(HDC dc, const RECT& area) {
    const HBRUSH edge = ::CreateSolidBrush(kEdgeColour);
    const HBRUSH fill = ::CreateSolidBrush(kFillColour);
    ::FillRect(dc, &area, edge);
    RECT inner = area;
    ::InflateRect(&inner, -kEdgeWidth, -kEdgeWidth);
    // A view of 10x10 gets a 6x6 fill from 2 to 8; at 4x4 the inner rectangle is empty and the
    // edge colour covers everything.
    if (inner.right > inner.left && inner.bottom > inner.top) ::FillRect(dc, &inner, fill);
    ::DeleteObject(fill);
    ::DeleteObject(edge);
}

void drawFrame(virel_view* view) {
    // Cleared before the callback runs, so a redraw requested from inside it posts a new message
    // instead of being dropped.
    view->framePending = false;
    virel_engine* engine = view->engine;
    ++engine->framesDrawn;
    RECT area{};
    ::GetClientRect(view->window, &area);
    trace("frame " + std::to_string(engine->framesDrawn) + " " + std::to_string(area.right - area.left) + "x" +
          std::to_string(area.bottom - area.top));
    ::InvalidateRect(view->window, nullptr, FALSE);
    // Taken before the call: the callback may set the next one.
    const virel_next_frame_callback callback = engine->nextFrame;
    void* const data = engine->nextFrameData;
    engine->nextFrame = nullptr;
    engine->nextFrameData = nullptr;
    if (callback) callback(data);
}

LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The view pointer arrives here as the last argument of CreateWindowExW; messages sent before
    // this one find no view and take the default path.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
    auto* view = reinterpret_cast<virel_view*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!view) return ::DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
        case kDrawFrameMessage:
            drawFrame(view);
            return 0;
        case WM_SIZE:
            // A WM_SIZE sent while the window is still being created does nothing, because
            // `view->window` is not yet assigned.
            scheduleFrame(view);
            return 0;
        case WM_ERASEBKGND:
            // Claims the background is erased: WM_PAINT covers the whole client area, and erasing
            // first would only flicker.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            const HDC dc = ::BeginPaint(window, &paint);
            RECT area{};
            ::GetClientRect(window, &area);
            paintFrame(dc, area);
            ::EndPaint(window, &paint);
            return 0;
        }
        case WM_NCDESTROY:
            ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            // Tells scheduleFrame and the controller's destructor that no window is left to post
            // to or destroy.
            view->window = nullptr;
            break;
        default:
            break;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

bool registerViewClass() {
    // Registration is tried once per process, and a failure is remembered too, so later views fail
    // without a new attempt.
    static const bool registered = [] {
        WNDCLASSW viewClass{};
        viewClass.lpfnWndProc = viewProcedure;
        viewClass.hInstance = thisModule();
        viewClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        viewClass.lpszClassName = kViewClassName;
        return ::RegisterClassW(&viewClass) != 0;
    }();
    return registered;
}

}  // namespace

HWND createViewWindow(virel_view* view, int width, int height) {
    if (!registerViewClass()) return nullptr;
    // Parked under the message-only parent until the host makes it a child of its own window.
    return ::CreateWindowExW(0, kViewClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width, height,
                             HWND_MESSAGE, nullptr, thisModule(), view);
}

void scheduleFrame(virel_view* view) {
    if (!view->window || view->framePending) return;
    // Set only if the post succeeded; otherwise a failed post would block later frames. Three
    // requests before the message is handled give one frame.
    view->framePending = ::PostMessageW(view->window, kDrawFrameMessage, 0, 0) != 0;
}

}  // namespace virel::engine
