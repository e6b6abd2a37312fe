/*
 * Opens real windows through a small subclass of Win32Window and compares what the object reports
 * with what the system says about the same handles. Most tests open a window, send it a message or
 * change it directly, and check the result at once, since those calls are synchronous. The tests
 * share the thread's message queue and the registered window class, so each must leave both as it
 * found them: the fixture empties the queue, and the window objects end with their test.
 */
#include "runner/windows/win32_window.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/runner/windows/support/message_pump.h"
#include "virel_engine/virel_engine.h"

namespace virel::runner {
namespace {

using test::pumpPendingMessages;
using test::pumpUntil;

// Lets a test veto creation and count the destruction callbacks. refuseCreation must be set before
// openWindow, which is when onWindowCreated is asked.
class TestWindow : public Win32Window {
  public:
    bool refuseCreation = false;
    int destroyedCalls = 0;

  protected:
    bool onWindowCreated() override { return !refuseCreation; }
    void onWindowDestroyed() override { ++destroyedCalls; }
};

// A plain child window to stand in for the engine's view.
HWND makeContent() {
    // A WS_CHILD window cannot be made without a parent, so it starts under HWND_MESSAGE until
    // attachContent gives it its real one.
    return ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                             ::GetModuleHandleW(nullptr), nullptr);
}

// Gives the child's rectangle in the parent's client coordinates, so it can be compared with
// clientRect(). The rectangle is mapped as two points, its top left and bottom right corners.
RECT rectIn(HWND parent, HWND child) {
    RECT rect{};
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Asks the system itself, as a check on what Win32Window::classRegistered() claims.
bool classExists() {
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    return ::GetClassInfoExW(::GetModuleHandleW(nullptr), Win32Window::className(), &info) != 0;
}

// Takes a waiting quit off the queue and leaves other messages there. `code` is written only when
// the result is true.
bool quitPosted(WPARAM* code) {
    MSG message;
    if (!::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return false;
    *code = message.wParam;
    return true;
}

class Win32WindowTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // Pumping comes first and puts back any quit it meets; the loop then removes it, so that
        // it cannot reach the next test.
        pumpPendingMessages();
        WPARAM ignored = 0;
        while (quitPosted(&ignored)) {
        }
    }
};

TEST_F(Win32WindowTest, OpensHiddenAtTheLogicalGeometryTimesTheMonitorScale) {
    TestWindow window;
    ASSERT_TRUE(window.openWindow(L"Velmora", Point{10, 10}, Size{1280, 720}));
    // 96 DPI is scale 1. At 144 DPI the scale is 1.5, so position 10 becomes 15 and 1280x720
    // becomes 1920x1080; fractions are cut off, not rounded.
    const double scale = virel_engine_monitor_dpi(::MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONEAREST)) / 96.0;
    RECT frame{};
    ::GetWindowRect(window.mainHandle(), &frame);
    EXPECT_EQ(frame.left, static_cast<int>(10 * scale));
    EXPECT_EQ(frame.top, static_cast<int>(10 * scale));
    EXPECT_EQ(frame.right - frame.left, static_cast<int>(1280 * scale));
    EXPECT_EQ(frame.bottom - frame.top, static_cast<int>(720 * scale));
    EXPECT_FALSE(::IsWindowVisible(window.mainHandle()));

    wchar_t title[32] = {};
    ::GetWindowTextW(window.mainHandle(), title, 32);
    EXPECT_STREQ(title, L"Velmora");
    const LONG style = ::GetWindowLongW(window.mainHandle(), GWL_STYLE);
    // WS_OVERLAPPEDWINDOW is several bits, so the masked style is compared with the whole set and
    // not just with zero.
    EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
}

TEST_F(Win32WindowTest, RefusedCreationFailsTheOpen) {
    TestWindow window;
    window.refuseCreation = true;
    EXPECT_FALSE(window.openWindow(L"Velmora", Point{10, 10}, Size{300, 200}));
}

TEST_F(Win32WindowTest, RevealShowsAndTellsWhetherItWasVisible) {
    TestWindow window;
    ASSERT_TRUE(window.openWindow(L"Velmora", Point{10, 10}, Size{300, 200}));
    // The result is the visibility before the call: false the first time, true the second, when
    // the window is already shown.
    EXPECT_FALSE(window.reveal());
    EXPECT_TRUE(::IsWindowVisible(window.mainHandle()));
    EXPECT_TRUE(window.reveal());
}

TEST_F(Win32WindowTest, DpiChangeMovesToExactlyTheSuggestedRectangle) {
    TestWindow window;
    ASSERT_TRUE(window.openWindow(L"Velmora", Point{10, 10}, Size{640, 480}));
    // 961x603 is not 640x480 times any one scale, so a window that worked out its own size would
    // not match.
    RECT suggested{37, 41, 37 + 961, 41 + 603};
    EXPECT_EQ(
        ::SendMessageW(window.mainHandle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested)),
        0);
    RECT frame{};
    ::GetWindowRect(window.mainHandle(), &frame);
    EXPECT_TRUE(sameRect(frame, suggested))
        << frame.left << "," << frame.top << "," << frame.right << "," << frame.bottom;
}

TEST_F(Win32WindowTest, ContentFillsTheClientAreaAndFollowsEverySize) {
    TestWindow window;
    ASSERT_TRUE(window.openWindow(L"Velmora", Point{10, 10}, Size{640, 480}));
    const HWND content = makeContent();
    window.attachContent(content);
    EXPECT_EQ(::GetParent(content), window.mainHandle());
    EXPECT_EQ(window.contentHandle(), content);
    EXPECT_TRUE(sameRect(rectIn(window.mainHandle(), content), window.clientRect()));

    // The second size is smaller than the first, so both growing and shrinking are covered. These
    // are outer sizes, which is why the content is compared with the client area read afterwards.
    for (const SIZE size : {SIZE{800, 500}, SIZE{333, 222}}) {
        ::SetWindowPos(window.mainHandle(), nullptr, 0, 0, size.cx, size.cy,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        const RECT client = window.clientRect();
        EXPECT_TRUE(sameRect(rectIn(window.mainHandle(), content), client))
            << "after " << size.cx << "x" << size.cy << ": client " << client.right << "x" << client.bottom;
    }
}

TEST_F(Win32WindowTest, ActivationGivesTheContentTheFocus) {
    TestWindow window;
    ASSERT_TRUE(window.openWindow(L"Velmora", Point{10, 10}, Size{640, 480}));
    window.reveal();
    const HWND content = makeContent();
    window.attachContent(content);
    ::SetFocus(window.mainHandle());
    // The focus is first put on the main window, so that the last check can pass only if
    // WM_ACTIVATE moved it.
    ASSERT_EQ(::GetFocus(), window.mainHandle());
    ::SendMessageW(window.mainHandle(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(::GetFocus(), content);
}

TEST_F(Win32WindowTest, DestroyPostsQuitOnlyWhenAsked) {
    for (const bool quitWhenClosed : {false, true}) {
        SCOPED_TRACE(quitWhenClosed ? "quit when closed" : "stay");
        TestWindow window;
        ASSERT_TRUE(window.openWindow(L"Velmora", Point{10, 10}, Size{300, 200}));
        window.setQuitWhenClosed(quitWhenClosed);
        // Only a rise from this count is required, not an exact number of callbacks.
        const int destroyedBefore = window.destroyedCalls;
        ::DestroyWindow(window.mainHandle());
        EXPECT_EQ(window.mainHandle(), nullptr);
        EXPECT_GT(window.destroyedCalls, destroyedBefore);
        // Starts at a value other than 0, so the check below shows that the code really came from
        // the quit message.
        WPARAM code = 99;
        EXPECT_EQ(quitPosted(&code), quitWhenClosed);
        if (quitWhenClosed) {
            EXPECT_EQ(code, 0u);
        }
        // The object outlives its window; the class stays for it.
        EXPECT_TRUE(Win32Window::classRegistered());
        EXPECT_TRUE(classExists());
    }
}

TEST_F(Win32WindowTest, ClassLivesWhileAnyWindowObjectDoesAndReturnsForANewOne) {
    // The counts below are absolute, so no window object may be left over from an earlier test.
    ASSERT_EQ(Win32Window::liveWindowCount(), 0);
    auto first = std::make_unique<TestWindow>();
    auto second = std::make_unique<TestWindow>();
    // Objects are counted, not open windows: neither has been opened yet.
    EXPECT_EQ(Win32Window::liveWindowCount(), 2);
    ASSERT_TRUE(first->openWindow(L"first", Point{10, 10}, Size{300, 200}));
    ASSERT_TRUE(second->openWindow(L"second", Point{40, 40}, Size{300, 200}));
    EXPECT_TRUE(Win32Window::classRegistered());

    first.reset();
    EXPECT_EQ(Win32Window::liveWindowCount(), 1);
    EXPECT_TRUE(Win32Window::classRegistered());
    EXPECT_TRUE(classExists());
    EXPECT_TRUE(::IsWindow(second->mainHandle()));

    // The last object to go takes the class with it; the third window below shows that it can be
    // registered again.
    second.reset();
    EXPECT_EQ(Win32Window::liveWindowCount(), 0);
    EXPECT_FALSE(Win32Window::classRegistered());
    EXPECT_FALSE(classExists());

    TestWindow third;
    ASSERT_TRUE(third.openWindow(L"third", Point{10, 10}, Size{300, 200}));
    EXPECT_TRUE(Win32Window::classRegistered());
    EXPECT_TRUE(classExists());
}

TEST_F(Win32WindowTest, ReopeningClosesTheWindowHeldBeforeAndForgetsItsContent) {
    TestWindow window;
    ASSERT_TRUE(window.openWindow(L"one", Point{10, 10}, Size{300, 200}));
    // Both handles are kept here because after the second openWindow the object no longer gives
    // them out. Destroying a window destroys its children, so the content goes too.
    const HWND before = window.mainHandle();
    const HWND content = makeContent();
    window.attachContent(content);
    ASSERT_TRUE(window.openWindow(L"two", Point{10, 10}, Size{300, 200}));
    EXPECT_FALSE(::IsWindow(before));
    EXPECT_FALSE(::IsWindow(content)) << "the content went with its parent";
    EXPECT_TRUE(::IsWindow(window.mainHandle()));
    // A handle kept past its window could later name an unrelated one, which every size message would move.
    EXPECT_EQ(window.contentHandle(), nullptr);
}

}  // namespace
}  // namespace virel::runner
