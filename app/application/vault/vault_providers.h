#pragma once

#include "app/application/vault/vault_service.h"
#include "app/core/di/provider_container.h"

#include <QFuture>

#include <memory>

namespace virel {

// The flag "vault unlocked", initially false: set by the vault gate, cleared by the lock paths.
extern Provider<bool> vaultUnlockedProvider;

// The vault service over the database and a vault repository of its own on it; the vault gate's first read of
// it is what opens the database.
extern Provider<QFuture<std::shared_ptr<VaultService>>> vaultServiceProvider;

}  // namespace virel
