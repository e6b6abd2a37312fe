// Holds wine's desktop for a whole run of the Windows suite, which starts it before ctest and ends it by pid.
//
// Wine starts its desktop process (explorer.exe /desktop) from the first program that needs the desktop window,
// and that process keeps the program's standard error; it ends a second after the last program on the desktop
// has gone. Under ctest, a test's standard error is the pipe ctest reads to its end, so the test that happened to
// start the desktop counted as running until the desktop ended, and held one of ctest's slots that long: 12 to
// 36 seconds for a test of one second. Started here first, the desktop writes to the suite's log, and this
// program, staying on the desktop, keeps it from ending between two tests and being started again by one.
//
// Prints "desktop=ready" once the desktop window exists; exits 1 when there is none.
#include <windows.h>

#include <cstdio>

int wmain() {
    if (!::GetDesktopWindow()) {
        std::printf("error=no desktop window\n");
        return 1;
    }
    std::printf("desktop=ready\n");
    std::fflush(stdout);
    // A thread on the desktop that answers what is sent to it, until the suite ends the process.
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
    return 0;
}
