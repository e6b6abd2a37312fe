#include <cstdio>
#include <iostream>

#include "trace.h"
#include "virel_engine/virel_engine.h"

// The engine carries its own copy of the C++ streams (the runtime is linked statically): after the runner
// reopened the standard handles on a new console, they are tied to the C streams again.
extern "C" void virel_engine_sync_output_streams(void) {
    virel::engine::trace("sync output streams");
    std::ios::sync_with_stdio(true);
    std::cout.clear();
    std::cerr.clear();
}
