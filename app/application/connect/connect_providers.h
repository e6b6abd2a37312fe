#pragma once

#include "app/application/connect/connection_orchestrator.h"
#include "app/core/di/provider_container.h"

#include <QFuture>

#include <memory>

namespace virel {

// The connection orchestrator over the vault service, the SSH adapter, the credential repository and the
// session manager; the setting allowInsecureDbTls is read at each database connect. It does not follow the
// session manager's changes, so connects in flight are joined by one orchestrator for as long as the vault
// service lives. Torn down (its attempts cancelled) with the services it is built over.
extern Provider<QFuture<std::shared_ptr<ConnectionOrchestrator>>> orchestratorProvider;

}  // namespace virel
