#pragma once

#include "app/application/assets/asset_catalog_providers.h"
#include "app/core/di/provider_container.h"
#include "app/domain/entities/asset.h"
#include "app/features/assets/asset_type_ui.h"

#include <QSet>
#include <QString>

#include <optional>

namespace virel {

// The assets screen's state (the refresh that reloads its list is the catalog's). None of these watches anything, so
// they live as long as the container: a lock and the rebuilds of the screen keep them.
extern Provider<QString> assetQueryProvider;                         // the search text, as typed
extern Provider<AssetCategoryFilter> assetCategoryProvider;          // all
extern Provider<std::optional<AssetType>> assetDbSubFilterProvider;  // none
extern Provider<QSet<QString>> selectedTagIdsProvider;               // tag ids
}  // namespace virel
