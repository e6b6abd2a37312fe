/*
 * Builds the catalog from the vault's three futures and keeps a counter whose changes tell the
 * asset lists to reload.
 */
#include "app/application/assets/asset_catalog_providers.h"

#include "app/data/database/database_provider.h"
#include "app/data/repositories/repository_providers.h"

namespace virel {

Provider<std::shared_ptr<AssetCatalog>> assetCatalogProvider{
    "assetCatalogProvider", [](ProviderRef& ref) {
        // The futures are passed on without waiting, so the catalog exists before the database is
        // open.
        return std::make_shared<AssetCatalog>(ref.container(), ref.watch(assetRepositoryProvider),
                                              ref.watch(credentialRepositoryProvider), ref.watch(databaseProvider));
    }};

Provider<int> assetsRefreshProvider{"assetsRefreshProvider", [](ProviderRef&) { return 0; }};

// Counts up from the current value, so two raises in a row give 1 and then 2, and each differs
// from the value before it.
void raiseAssetsRefresh(ProviderContainer& container) {
    container.set(assetsRefreshProvider, container.read(assetsRefreshProvider) + 1);
}

}  // namespace virel
