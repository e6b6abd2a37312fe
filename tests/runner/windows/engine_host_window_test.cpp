// The host window on the recording engine: what it asks of the engine, in which order, and which messages reach
// the window's own handling.
#include "runner/windows/engine_host_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "recording_engine_control.h"
#include "tests/runner/windows/support/iat_hook.h"
#include "tests/runner/windows/support/message_pump.h"

namespace virel::runner {
namespace {

using test::pumpPendingMessages;

// Messages that reached the default window procedure through the runner's code.
std::vector<std::pair<HWND, UINT>> defaultedMessages;
using WindowProcedure = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
// The real one: this program's own calls of DefWindowProcW come back here while the hook is in place.
WindowProcedure systemDefault = nullptr;

// Stands in for the DefWindowProcW import while the fixture's hook is in place. The pair is
// recorded before the call, so a message sent from inside the default handling is listed after the
// one that caused it. It must call through systemDefault, since a call by name would come back
// here without end.
LRESULT WINAPI recordDefault(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    defaultedMessages.emplace_back(window, message);
    return systemDefault(window, message, wparam, lparam);
}

// Counts exact window and message pairs, so the same message defaulted for another window does not
// add to the result.
int timesDefaulted(HWND window, UINT message) {
    return static_cast<int>(
        std::count(defaultedMessages.begin(), defaultedMessages.end(), std::make_pair(window, message)));
}

// Takes a snapshot: the stream copies the text, so later engine calls change neither the lines nor
// iterators into them. An empty log gives an empty vector.
std::vector<std::string> logLines() {
    std::vector<std::string> lines;
    std::istringstream log(recording_engine_log());
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
}

// Leaves the calls the host makes by itself. Which messages Windows sends while a window opens is
// not fixed by the host, so a full expected list could not include the offers.
std::vector<std::string> callsWithoutOffers() {
    std::vector<std::string> lines = logLines();
    std::erase_if(lines, [](const std::string& line) { return line.rfind("offer ", 0) == 0; });
    return lines;
}

// Must give the same text as the engine's own "offer " line, with at least four uppercase digits:
// WM_DESTROY, which is 2, becomes "offer 0x0002".
std::string offer(UINT message) {
    char text[16];
    std::snprintf(text, sizeof text, "offer 0x%04X", message);
    return text;
}

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Marks entering and leaving the destroy message in the engine's log.
class MarkedHostWindow : public EngineHostWindow {
  public:
    using EngineHostWindow::EngineHostWindow;

  protected:
    // The notes go into the same log as the engine's calls, so whatever the base class makes the
    // engine do during WM_DESTROY lies between the two lines.
    LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override {
        if (message == WM_DESTROY) recording_engine_note("enter destroy message");
        const LRESULT result = EngineHostWindow::handleMessage(window, message, wparam, lparam);
        if (message == WM_DESTROY) recording_engine_note("leave destroy message");
        return result;
    }
};

// The recorder and defaultedMessages outlive a single test, so each test starts by clearing them.
// A host is a local of the test body and is therefore gone before TearDown and before the hook
// member is destroyed.
class EngineHostWindowTest : public ::testing::Test {
  protected:
    // The hook member is already built when this runs. systemDefault has to be set before a test
    // opens a window, because recordDefault calls through it; a failed assertion here keeps the
    // test body from running.
    void SetUp() override {
        recording_engine_reset(recording_engine_complete);
        defaultedMessages.clear();
        ASSERT_TRUE(defaultHook_.installed());
        systemDefault = reinterpret_cast<WindowProcedure>(defaultHook_.original());
    }
    // Empties the thread's queue so that messages left by one test are not delivered during the
    // next.
    void TearDown() override { pumpPendingMessages(); }

    EngineProject project_{L"data"};

  private:
    test::ImportHook defaultHook_{"USER32.dll", "DefWindowProcW", reinterpret_cast<void*>(&recordDefault)};
};

// The whole list is compared, so an extra, missing or reordered call fails the test, not just a
// wrong one.
TEST_F(EngineHostWindowTest, StartsTheEngineAtTheClientSizeRegistersThePluginsThenAttachesAndAsksForAFrame) {
    EngineHostWindow host(project_);
    ASSERT_TRUE(host.openWindow(L"Velmora", Point{10, 10}, Size{800, 600}));
    // Read from the window instead of assuming 800x600, because the frame and the scale can make
    // the client area differ from the size asked for.
    const RECT client = host.clientRect();
    const std::string size =
        std::to_string(client.right - client.left) + "x" + std::to_string(client.bottom - client.top);

    EXPECT_EQ(callsWithoutOffers(), (std::vector<std::string>{
                                        "create " + size,
                                        "registrar VirelSecureStoragePlugin",
                                        "registered VirelSecureStoragePlugin secure_storage",
                                        "registrar VirelSqlitePlugin",
                                        "registered VirelSqlitePlugin sqlite",
                                        "registrar VirelUrlOpenerPlugin",
                                        "registered VirelUrlOpenerPlugin url_opener",
                                        "registrar VirelSharePlugin",
                                        "registered VirelSharePlugin share",
                                        "native window",
                                        "next frame callback",
                                        "redraw",
                                    }));

    // The engine creates its view under a message-only parent, so finding the main window as
    // parent shows that the host attached it.
    const HWND view = host.contentHandle();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(::GetParent(view), host.mainHandle());
    // GetWindowRect answers in screen coordinates; mapping both corners into the main window's
    // client coordinates makes the result comparable with the client rectangle.
    RECT viewRect{};
    ::GetWindowRect(view, &viewRect);
    ::MapWindowPoints(HWND_DESKTOP, host.mainHandle(), reinterpret_cast<POINT*>(&viewRect), 2);
    EXPECT_TRUE(sameRect(viewRect, client));
}

TEST_F(EngineHostWindowTest, StaysHiddenUntilTheFirstFrameIsDrawn) {
    EngineHostWindow host(project_);
    ASSERT_TRUE(host.openWindow(L"Velmora", Point{10, 10}, Size{800, 600}));
    pumpPendingMessages();
    EXPECT_FALSE(::IsWindowVisible(host.mainHandle()));

    // Drawing returns false when no callback is waiting, so this also proves that opening the
    // window set one.
    ASSERT_TRUE(recording_engine_draw_frame());
    EXPECT_TRUE(::IsWindowVisible(host.mainHandle()));
    // The callback was for one frame only.
    EXPECT_FALSE(recording_engine_draw_frame());
}

// Sets a message the engine answers beside one it declines, then repeats the check with
// WM_DPICHANGED, for which the window has handling of its own.
TEST_F(EngineHostWindowTest, AMessageTheEngineHandlesNeverReachesTheWindow) {
    constexpr UINT kHandled = WM_APP + 5;
    constexpr UINT kDeclined = WM_APP + 6;
    // The answers are set after SetUp, whose reset clears them, and before the window opens.
    recording_engine_handle(kHandled, 42);
    recording_engine_handle(WM_DPICHANGED, 7);
    EngineHostWindow host(project_);
    ASSERT_TRUE(host.openWindow(L"Velmora", Point{10, 10}, Size{800, 600}));
    const HWND window = host.mainHandle();

    // 42 can only come from the recorder's table. The declined message goes on to the default
    // procedure, which returns 0 for it.
    EXPECT_EQ(::SendMessageW(window, kHandled, 0, 0), 42);
    EXPECT_EQ(::SendMessageW(window, kDeclined, 0, 0), 0);
    EXPECT_EQ(timesDefaulted(window, kHandled), 0);
    EXPECT_EQ(timesDefaulted(window, kDeclined), 1);

    RECT before{};
    ::GetWindowRect(window, &before);
    // Left 50, top 60, 700 wide and 500 high, given as edges: {50, 60, 750, 560}. A window that
    // applied it would visibly move, which the comparison below would catch.
    RECT suggested{50, 60, 50 + 700, 60 + 500};
    EXPECT_EQ(::SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested)), 7);
    RECT after{};
    ::GetWindowRect(window, &after);
    EXPECT_TRUE(sameRect(before, after)) << "the window moved although the engine handled the message";

    const std::vector<std::string> lines = logLines();
    // Offers are logged whether or not the engine takes the message, so handled and declined ones
    // must both appear, and once each.
    for (const UINT message : {kHandled, kDeclined, UINT{WM_DPICHANGED}}) {
        EXPECT_EQ(std::count(lines.begin(), lines.end(), offer(message)), 1) << offer(message);
    }
}

// The counterpart of the WM_DPICHANGED step above: no answer is set here, so the engine declines
// and the window must take the suggested rectangle itself and return 0.
TEST_F(EngineHostWindowTest, ADeclinedMessageGetsTheWindowsOwnHandling) {
    EngineHostWindow host(project_);
    ASSERT_TRUE(host.openWindow(L"Velmora", Point{10, 10}, Size{800, 600}));
    RECT suggested{50, 60, 50 + 700, 60 + 500};
    EXPECT_EQ(
        ::SendMessageW(host.mainHandle(), WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested)),
        0);
    RECT after{};
    ::GetWindowRect(host.mainHandle(), &after);
    EXPECT_TRUE(sameRect(after, suggested));
}

TEST_F(EngineHostWindowTest, AFontChangeReloadsTheFontsOnceAndStillReachesTheDefault) {
    EngineHostWindow host(project_);
    ASSERT_TRUE(host.openWindow(L"Velmora", Point{10, 10}, Size{800, 600}));
    ::SendMessageW(host.mainHandle(), WM_FONTCHANGE, 0, 0);

    const std::vector<std::string> lines = logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "reload fonts"), 1);
    EXPECT_EQ(timesDefaulted(host.mainHandle(), WM_FONTCHANGE), 1);
    // A search that finds nothing gives end(), which is not less than any position, so a missing
    // offer fails the comparison too.
    const auto offered = std::find(lines.begin(), lines.end(), offer(WM_FONTCHANGE));
    const auto reloaded = std::find(lines.begin(), lines.end(), "reload fonts");
    EXPECT_LT(offered, reloaded) << "the engine is offered the message before it reloads";
}

// Destroys the window from outside while the host object still lives, so the controller has to be
// ended from within the window's own message handling.
TEST_F(EngineHostWindowTest, ClosingDestroysTheControllerDuringTheDestroyMessageAndOffersNothingLater) {
    MarkedHostWindow host(project_);
    ASSERT_TRUE(host.openWindow(L"Velmora", Point{10, 10}, Size{800, 600}));
    recording_engine_draw_frame();
    const HWND window = host.mainHandle();
    ::DestroyWindow(window);
    EXPECT_FALSE(::IsWindow(window));

    const std::vector<std::string> lines = logLines();
    const auto enter = std::find(lines.begin(), lines.end(), "enter destroy message");
    const auto destroyed = std::find(lines.begin(), lines.end(), "destroy");
    const auto leave = std::find(lines.begin(), lines.end(), "leave destroy message");
    // The loop and the last search both use this position as a bound; without a "destroy" line the
    // loop would check nothing.
    ASSERT_NE(destroyed, lines.end());
    EXPECT_LT(enter, destroyed);
    EXPECT_LT(destroyed, leave);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "destroy"), 1);
    // Runs to the end of the log because Windows sends further messages after WM_DESTROY, such as
    // WM_NCDESTROY, when the controller no longer exists.
    for (auto line = destroyed; line != lines.end(); ++line) {
        EXPECT_NE(line->rfind("offer ", 0), 0u) << "offered after the controller was destroyed: " << *line;
    }
    // The destroy message itself went to the engine first, while the controller still lived.
    EXPECT_NE(std::find(enter, destroyed, offer(WM_DESTROY)), destroyed);
}

// Here the destructor closes the window, and the order is the reverse of the test above: the
// controller goes first, so WM_DESTROY finds no engine to be offered to.
TEST_F(EngineHostWindowTest, DestroyingTheObjectEndsTheEngineBeforeTheWindow) {
    HWND window = nullptr;
    {
        // The inner scope runs the destructor before the log is read.
        EngineHostWindow host(project_);
        ASSERT_TRUE(host.openWindow(L"Velmora", Point{10, 10}, Size{800, 600}));
        window = host.mainHandle();
    }
    EXPECT_FALSE(::IsWindow(window));
    const std::vector<std::string> lines = logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "destroy"), 1);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), offer(WM_DESTROY)), lines.end())
        << "the engine was offered the destroy message after its controller ended";
}

// One way for the engine to come up incomplete. The name ends up in the test's name, where
// GoogleTest accepts only letters, digits and underscores, and has to be unique.
struct FailureCase {
    const char* name;
    int mode;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// bytes.
void PrintTo(const FailureCase& value, std::ostream* out) { *out << value.name; }

class EngineHostWindowFailure : public EngineHostWindowTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(EngineHostWindowFailure, OpenFailsRegistersNothingAndNeverShows) {
    // SetUp has already chosen the complete engine; this second reset replaces the mode before the
    // host creates its controller.
    recording_engine_reset(GetParam().mode);
    EngineHostWindow host(project_);
    EXPECT_FALSE(host.openWindow(L"Velmora", Point{10, 10}, Size{800, 600}));
    pumpPendingMessages();
    EXPECT_FALSE(recording_engine_draw_frame()) << "no frame callback was set";
    // A failed open may leave no window or a hidden one; both are accepted.
    if (host.mainHandle()) {
        EXPECT_FALSE(::IsWindowVisible(host.mainHandle()));
    }
    // No registrar may be requested, and "native window" would mean that the host had gone on to
    // fetch the view's handle.
    for (const std::string& line : logLines()) {
        EXPECT_NE(line.rfind("registrar ", 0), 0u) << line;
        EXPECT_NE(line, "native window");
    }
}

INSTANTIATE_TEST_SUITE_P(Controllers, EngineHostWindowFailure,
                         ::testing::Values(FailureCase{"NoEngine", recording_engine_without_engine},
                                           FailureCase{"NoView", recording_engine_without_view}),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             // Gives names such as
                             // Controllers/EngineHostWindowFailure.<test>/NoEngine instead of a
                             // running index.
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace virel::runner
