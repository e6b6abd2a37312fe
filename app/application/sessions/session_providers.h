#pragma once

#include "app/application/sessions/session_manager.h"
#include "app/core/di/provider_container.h"

#include <memory>

namespace virel {

// The one session manager of the program, disposed with the container. Its value does not change when its
// sessions do: whoever follows the sessions connects to SessionManager::changed, so nothing that merely holds
// the manager (the connection orchestrator and its connects in flight) is rebuilt on every tab change.
extern Provider<std::shared_ptr<SessionManager>> sessionManagerProvider;

}  // namespace virel
