#include "runner/windows/console.h"

#include <windows.h>

#include <io.h>
#include <cstdio>
#include <iostream>

#include "virel_engine/virel_engine.h"

namespace virel::runner {
namespace {

void openConsole() {
    if (!::AllocConsole()) return;
    // A GUI program's standard streams lead nowhere; they are reopened on the new console's output.
    if (!std::freopen("CONOUT$", "w", stdout)) _dup2(_fileno(stdout), 1);
    if (!std::freopen("CONOUT$", "w", stderr)) _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    virel_engine_sync_output_streams();
}

}  // namespace

void attachConsoleForDiagnostics() {
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) openConsole();
}

}  // namespace virel::runner
