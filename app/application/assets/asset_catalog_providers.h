#pragma once

#include "app/application/assets/asset_catalog.h"
#include "app/core/di/provider_container.h"

#include <memory>

namespace virel {

// The catalog over the vault's repositories, rebuilt with them (after an unlock, a restore).
extern Provider<std::shared_ptr<AssetCatalog>> assetCatalogProvider;

// Raised by 1 by whatever changed assets, tags or links (the catalog's writes, the editor, the card's edit, the
// backup import): the list then reloads from the database. It watches nothing, so it lives as long as the
// container.
extern Provider<int> assetsRefreshProvider;

void raiseAssetsRefresh(ProviderContainer& container);

}  // namespace virel
