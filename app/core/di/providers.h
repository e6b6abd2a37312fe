#pragma once

// Every service of the program is obtained through these providers (see provider_container.h for the rules:
// lazily built, shared, rebuilt when something they watch changes, torn down in reverse order).

#include "app/core/di/provider_container.h"

namespace virel {

// The flag "vault unlocked", initially false: set by the vault gate, cleared by the lock paths.
extern Provider<bool> vaultUnlockedProvider;

}  // namespace virel
