// The native plug-ins the application relies on, registered with the engine.
#pragma once

#include "virel_engine/virel_engine.h"

namespace virel::runner {

// Secure storage, SQLite, URL opener and share, in that order, each through the registrar the engine gives
// under the plug-in's registrar name.
void registerNativePlugins(virel_engine* engine);

}  // namespace virel::runner
