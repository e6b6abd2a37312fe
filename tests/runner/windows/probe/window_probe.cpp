// Watches virel.exe's main window from another process for the end-to-end test. Every command prints key=value
// lines and exits 0 when its check held, 1 otherwise.
//   wait-shown <trace file> <seconds>  waits until the window is visible; then tells whether the engine's trace
//                                      already held a drawn frame, and the geometry
//   geometry                           the geometry of the visible window
//   resize <width> <height> <seconds>  resizes the window and waits until the view fills the new client area
//   watch <seconds> <program> [args]   starts the program and follows it to its end: its exit code and whether a
//                                      window of the class was ever visible
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <fstream>
#include <string>

namespace {

// The runner's window class.
constexpr wchar_t kWindowClass[] = L"VIREL_RUNNER_WINDOW";

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

HWND findVisibleWindow() {
    const HWND window = ::FindWindowW(kWindowClass, nullptr);
    return window && ::IsWindowVisible(window) ? window : nullptr;
}

bool traceHasFrame(const std::wstring& path) {
    std::ifstream file(utf8(path).c_str());  // the path is ASCII in the tests
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("frame ", 0) == 0) return true;
    }
    return false;
}

RECT childRect(HWND window) {
    RECT rect{-1, -1, -1, -1};
    const HWND child = ::GetWindow(window, GW_CHILD);
    if (!child) return rect;
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

bool childFillsClient(HWND window) {
    RECT client{};
    ::GetClientRect(window, &client);
    const RECT child = childRect(window);
    return child.left == client.left && child.top == client.top && child.right == client.right &&
           child.bottom == client.bottom;
}

void printGeometry(HWND window) {
    wchar_t title[256] = {};
    ::GetWindowTextW(window, title, 256);
    RECT frame{};
    ::GetWindowRect(window, &frame);
    RECT client{};
    ::GetClientRect(window, &client);
    POINT origin{0, 0};
    ::ClientToScreen(window, &origin);
    const RECT child = childRect(window);
    std::printf("title=%s\n", utf8(title).c_str());
    std::printf("window=%ld,%ld,%ld,%ld\n", frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top);
    std::printf("client=%ld,%ld,%ld,%ld\n", origin.x, origin.y, client.right, client.bottom);
    std::printf("child=%ld,%ld,%ld,%ld\n", child.left, child.top, child.right - child.left, child.bottom - child.top);
    std::printf("child_fills_client=%d\n", childFillsClient(window) ? 1 : 0);
    std::fflush(stdout);
}

template <typename Check>
bool pollFor(double seconds, Check check) {
    const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    while (!check()) {
        if (::GetTickCount64() >= end) return false;
        ::Sleep(5);
    }
    return true;
}

int waitShown(const std::wstring& trace, double seconds) {
    HWND window = nullptr;
    if (!pollFor(seconds, [&] { return (window = findVisibleWindow()) != nullptr; })) {
        std::printf("error=no visible window\n");
        return 1;
    }
    // Read at once: the window must not have become visible before the engine drew its first frame.
    const bool frame = traceHasFrame(trace);
    std::printf("frame_before_shown=%d\n", frame ? 1 : 0);
    printGeometry(window);
    return frame ? 0 : 1;
}

int geometry() {
    const HWND window = findVisibleWindow();
    if (!window) {
        std::printf("error=no visible window\n");
        return 1;
    }
    printGeometry(window);
    return 0;
}

int resize(int width, int height, double seconds) {
    const HWND window = findVisibleWindow();
    if (!window) {
        std::printf("error=no visible window\n");
        return 1;
    }
    RECT before{};
    ::GetWindowRect(window, &before);
    ::SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Wine 8 scales the size given by another process by the window's DPI, so the new size is not checked
    // against the one asked for: only that it changed and that the view followed.
    const bool resized = pollFor(seconds, [&] {
        RECT frame{};
        ::GetWindowRect(window, &frame);
        const bool changed = frame.right - frame.left != before.right - before.left ||
                             frame.bottom - frame.top != before.bottom - before.top;
        return changed && childFillsClient(window);
    });
    printGeometry(window);
    return resized ? 0 : 1;
}

struct ProcessWindows {
    DWORD processId;
    bool visible;
};

BOOL CALLBACK markVisible(HWND window, LPARAM data) {
    auto* watched = reinterpret_cast<ProcessWindows*>(data);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    if (owner == watched->processId && std::wcscmp(name, kWindowClass) == 0 && ::IsWindowVisible(window)) {
        watched->visible = true;
    }
    return TRUE;
}

int watch(double seconds, int argc, wchar_t** argv) {
    std::wstring commandLine;
    for (int i = 0; i < argc; ++i) {
        if (i) commandLine += L' ';
        commandLine += L'"';
        commandLine += argv[i];
        commandLine += L'"';
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        std::printf("error=cannot start (%lu)\n", ::GetLastError());
        return 1;
    }
    ProcessWindows watched{process.dwProcessId, false};
    const bool ended = pollFor(seconds, [&] {
        ::EnumWindows(markVisible, reinterpret_cast<LPARAM>(&watched));
        return ::WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
    });
    if (!ended) ::TerminateProcess(process.hProcess, 99);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    std::printf("ended=%d\nexit=%lu\nshown=%d\n", ended ? 1 : 0, code, watched.visible ? 1 : 0);
    return ended ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"wait-shown" && argc == 4) return waitShown(argv[2], std::wcstod(argv[3], nullptr));
    if (command == L"geometry" && argc == 2) return geometry();
    if (command == L"resize" && argc == 5) {
        return resize(std::wcstol(argv[2], nullptr, 10), std::wcstol(argv[3], nullptr, 10),
                      std::wcstod(argv[4], nullptr));
    }
    if (command == L"watch" && argc >= 4) return watch(std::wcstod(argv[2], nullptr), argc - 3, argv + 3);
    std::fprintf(stderr, "usage: window_probe wait-shown|geometry|resize|watch ...\n");
    return 2;
}
