#pragma once

#include "app/application/credentials/credential_catalog.h"
#include "app/core/di/provider_container.h"

#include <memory>

namespace virel {

// The catalog over the vault's credential repository, rebuilt with it (after an unlock, a restore).
extern Provider<std::shared_ptr<CredentialCatalog>> credentialCatalogProvider;

}  // namespace virel
