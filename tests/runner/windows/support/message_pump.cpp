#include "tests/runner/windows/support/message_pump.h"

#include <windows.h>

namespace virel::runner::test {

void pumpPendingMessages() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // A quit is the tests' own business; put it back for them to find.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

bool pumpUntil(const std::function<bool()>& done, unsigned boundMs) {
    const ULONGLONG end = ::GetTickCount64() + boundMs;
    for (;;) {
        pumpPendingMessages();
        if (done()) return true;
        if (::GetTickCount64() >= end) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

}  // namespace virel::runner::test
