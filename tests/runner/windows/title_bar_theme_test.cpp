// Wine accepts the dark-mode attribute but neither draws it nor reports it back, so the tests watch the value
// the runner sets through its import of DwmSetWindowAttribute.
#include "runner/windows/title_bar_theme.h"

#include <dwmapi.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

#include "runner/windows/win32_window.h"
#include "tests/runner/windows/support/iat_hook.h"
#include "tests/runner/windows/support/registry_value.h"

namespace virel::runner {
namespace {

struct AttributeCall {
    HWND window;
    DWORD attribute;
    std::optional<BOOL> value;  // none when the size was not that of a BOOL
};

// Global because the replacement is a plain function with no pointer to the fixture. SetUp clears
// it, so that no test sees the calls of an earlier one.
std::vector<AttributeCall> recordedCalls;

// Must keep the signature and calling convention of DwmSetWindowAttribute, since callers reach it
// through the import slot. The real function is not called; S_OK lets the caller go on as if it
// had been.
HRESULT WINAPI recordAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
    AttributeCall call{window, attribute, std::nullopt};
    if (size == sizeof(BOOL) && value) call.value = *static_cast<const BOOL*>(value);
    recordedCalls.push_back(call);
    return S_OK;
}

class TitleBarThemeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        recordedCalls.clear();
        // Without the hook the list would stay empty, and the tests that expect no call would pass
        // without proving anything.
        ASSERT_TRUE(hook_.installed()) << "the runner imports DwmSetWindowAttribute from dwmapi.dll";
    }

    // Built anew for every test, so the user's own setting is saved before the test body changes
    // it and restored after the body's windows are gone.
    test::ScopedRegistryValue lightTheme_{L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                          L"AppsUseLightTheme"};

  private:
    test::ImportHook hook_{"dwmapi.dll", "DwmSetWindowAttribute", reinterpret_cast<void*>(&recordAttribute)};
};

struct ThemeCase {
    const char* name;
    // None means the value is removed from the registry before the window opens.
    std::optional<DWORD> appsUseLightTheme;
    std::optional<BOOL> darkTitleBar;  // none: nothing is set
};

void PrintTo(const ThemeCase& value, std::ostream* out) { *out << value.name; }

class TitleBarThemeAtCreation : public TitleBarThemeTest, public ::testing::WithParamInterface<ThemeCase> {};

TEST_P(TitleBarThemeAtCreation, FollowsTheUsersAppTheme) {
    // The setting has to be in place before openWindow, because the attribute is expected to be
    // set during creation.
    if (GetParam().appsUseLightTheme) {
        lightTheme_.set(*GetParam().appsUseLightTheme);
    } else {
        lightTheme_.remove();
    }
    Win32Window window;
    ASSERT_TRUE(window.openWindow(L"Velmora", Point{10, 10}, Size{300, 200}));
    if (!GetParam().darkTitleBar) {
        EXPECT_TRUE(recordedCalls.empty());
        return;
    }
    ASSERT_EQ(recordedCalls.size(), 1u);
    EXPECT_EQ(recordedCalls[0].window, window.mainHandle());
    EXPECT_EQ(recordedCalls[0].attribute, 20u);
    EXPECT_EQ(recordedCalls[0].value, GetParam().darkTitleBar);
}

INSTANTIATE_TEST_SUITE_P(AppThemes, TitleBarThemeAtCreation,
                         ::testing::Values(ThemeCase{"Dark", 0u, TRUE}, ThemeCase{"Light", 1u, FALSE},
                                           ThemeCase{"Missing", std::nullopt, std::nullopt}),
                         [](const ::testing::TestParamInfo<ThemeCase>& info) { return std::string(info.param.name); });

TEST_F(TitleBarThemeTest, ColourisationChangeFollowsAFlippedSetting) {
    // Three calls are expected: creation under 1 records FALSE, the message after the change to 0
    // records TRUE, and the message after the change back to 1 records FALSE. SendMessageW returns
    // only after the window has handled the message, so no pumping is needed.
    lightTheme_.set(1);
    Win32Window window;
    ASSERT_TRUE(window.openWindow(L"Velmora", Point{10, 10}, Size{300, 200}));
    lightTheme_.set(0);
    EXPECT_EQ(::SendMessageW(window.mainHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), 0);
    lightTheme_.set(1);
    ::SendMessageW(window.mainHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);

    ASSERT_EQ(recordedCalls.size(), 3u);
    EXPECT_EQ(recordedCalls[0].value, FALSE);
    EXPECT_EQ(recordedCalls[1].value, TRUE);
    EXPECT_EQ(recordedCalls[2].value, FALSE);
    for (const AttributeCall& call : recordedCalls) EXPECT_EQ(call.attribute, 20u);
}

TEST_F(TitleBarThemeTest, AValueOfAnotherTypeChangesNothing) {
    // The text and its terminator take 4 bytes, the same as a DWORD, so a reader that checked only
    // the size would accept it. The type has to be checked.
    const wchar_t text[] = L"0";
    ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                      L"AppsUseLightTheme", REG_SZ, text, sizeof(text));
    // Any valid window handle will do, as the hook keeps the call from reaching the system.
    applyTitleBarTheme(::GetDesktopWindow());
    EXPECT_TRUE(recordedCalls.empty());
}

}  // namespace
}  // namespace virel::runner
