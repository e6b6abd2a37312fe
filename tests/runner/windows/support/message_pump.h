// Waiting for window events in tests: messages are pumped while a condition is polled, within a bound.
#pragma once

#include <functional>

namespace virel::runner::test {

// Dispatches every message waiting for this thread's windows.
void pumpPendingMessages();

// Pumps messages until `done` holds or `boundMs` has passed; whether it held.
bool pumpUntil(const std::function<bool()>& done, unsigned boundMs = 10000);

}  // namespace virel::runner::test
