// Diagnostics output: the parent's console, or a new one when a debugger watches a program started without one.
#pragma once

namespace virel::runner {

void attachConsoleForDiagnostics();

}  // namespace virel::runner
