// A top-level Win32 window that knows nothing of the engine: the window class, creation at the monitor's
// scale, the one content child that fills the client area, and the messages every top-level window handles.
#pragma once

#include <windows.h>

#include <string>

namespace virel::runner {

struct Point {
    int x = 0;
    int y = 0;
};

struct Size {
    int width = 0;
    int height = 0;
};

class Win32Window {
  public:
    Win32Window();
    virtual ~Win32Window();

    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the window, hidden, at `origin` and `size` in logical units scaled by the DPI of the monitor at
    // `origin`. False when it cannot be created or onWindowCreated refuses.
    bool openWindow(const std::wstring& title, const Point& origin, const Size& size);
    // Destroys the window if it still exists; unregisters the window class once no window object is left.
    void closeWindow();

    // Makes `content` the child that fills the client area and has the keyboard focus.
    void attachContent(HWND content);
    RECT clientRect() const;
    void setQuitWhenClosed(bool quitWhenClosed);
    // Shows the window in its normal state; whether it was visible before.
    bool reveal();

    HWND mainHandle() const { return mainHandle_; }
    HWND contentHandle() const { return contentHandle_; }

    static int liveWindowCount() { return liveWindowCount_; }
    static bool classRegistered() { return classRegistered_; }
    static const wchar_t* className();

  protected:
    virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    virtual bool onWindowCreated();
    virtual void onWindowDestroyed();

  private:
    static LRESULT CALLBACK routeMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    static void registerWindowClass();
    static void unregisterWindowClass();

    bool quitWhenClosed_ = false;
    HWND mainHandle_ = nullptr;
    HWND contentHandle_ = nullptr;

    static inline int liveWindowCount_ = 0;
    static inline bool classRegistered_ = false;
};

}  // namespace virel::runner
