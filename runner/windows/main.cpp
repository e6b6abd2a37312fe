// The Windows entry point: console for diagnostics, COM, the engine project on the folder "data", the main
// window, and the message loop until the window is closed.
#include <objbase.h>
#include <windows.h>

#include <cstdlib>

#include "runner/windows/console.h"
#include "runner/windows/engine_host_window.h"
#include "runner/windows/engine_project.h"
#include "runner/windows/utf8_arguments.h"

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
    using namespace virel::runner;

    attachConsoleForDiagnostics();
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    EngineProject project(L"data");
    project.setEntryPointArguments(utf8Arguments(::GetCommandLineW()));

    EngineHostWindow window(project);
    if (!window.openWindow(L"Velmora", Point{10, 10}, Size{1280, 720})) return EXIT_FAILURE;
    window.setQuitWhenClosed(true);

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }

    ::CoUninitialize();
    return EXIT_SUCCESS;
}
