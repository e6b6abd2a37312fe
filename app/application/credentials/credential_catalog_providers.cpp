/*
 * Builds the catalog from the watched repository provider; watching, rather than reading once, is
 * what ties their rebuilds together.
 */
#include "app/application/credentials/credential_catalog_providers.h"

#include "app/data/repositories/repository_providers.h"

namespace virel {

Provider<std::shared_ptr<CredentialCatalog>> credentialCatalogProvider{
    "credentialCatalogProvider",
    [](ProviderRef& ref) { return std::make_shared<CredentialCatalog>(ref.watch(credentialRepositoryProvider)); }};

}  // namespace virel
