/*
 * Finds a monitor's DPI in three steps: the per-monitor value from shcore.dll, then the value of
 * the screen's device context, then USER_DEFAULT_SCREEN_DPI. The caller therefore gets a value
 * above zero, and the exported function traces it.
 */
#include <windows.h>

#include <string>

#include "trace.h"
#include "virel_engine/virel_engine.h"

namespace {

// GetDpiForMonitor lives in shcore.dll, which older systems lack; it is looked up rather than imported.
using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
constexpr int kEffectiveDpi = 0;

UINT monitorDpi(HMONITOR monitor) {
    if (const HMODULE shcore = ::LoadLibraryW(L"shcore.dll")) {
        const auto getDpi = reinterpret_cast<GetDpiForMonitorFunction>(
            reinterpret_cast<void*>(::GetProcAddress(shcore, "GetDpiForMonitor")));
        UINT dpiX = 0;
        UINT dpiY = 0;
        // Evaluated before FreeLibrary, because `getDpi` points into the library and may not be
        // called once it is released.
        const bool found = getDpi && SUCCEEDED(getDpi(monitor, kEffectiveDpi, &dpiX, &dpiY)) && dpiX > 0;
        ::FreeLibrary(shcore);
        if (found) return dpiX;
    }
    // Reached when the library, the function or its answer is missing; this value is not specific
    // to `monitor`.
    const HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

}  // namespace

extern "C" UINT virel_engine_monitor_dpi(HMONITOR monitor) {
    const UINT dpi = monitorDpi(monitor);
    virel::engine::trace("monitor dpi " + std::to_string(dpi));
    return dpi;
}
