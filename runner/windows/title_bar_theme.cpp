/*
 * Copies one per-user registry flag into a DWM window attribute; it reads the flag once per call,
 * so a later change shows only after another call.
 */
#include "runner/windows/title_bar_theme.h"

#include <dwmapi.h>

namespace virel::runner {
namespace {

constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kLightThemeValue[] = L"AppsUseLightTheme";
// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
constexpr DWORD kUseImmersiveDarkMode = 20;

}  // namespace

void applyTitleBarTheme(HWND window) {
    DWORD light = 0;
    DWORD size = sizeof(light);
    if (::RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue, RRF_RT_REG_DWORD, nullptr, &light,
                       &size) != ERROR_SUCCESS) {
        return;
    }
    // The registry value says light while the attribute asks for dark, so 0 becomes TRUE and 1
    // becomes FALSE.
    const BOOL dark = light == 0 ? TRUE : FALSE;
    ::DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &dark, sizeof(dark));
}

}  // namespace virel::runner
