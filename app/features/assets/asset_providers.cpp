/*
 * Gives the four filters their starting values. None depends on another, so the filter bar itself
 * must clear the database type when a chip of another category is pressed.
 */
#include "app/features/assets/asset_providers.h"

namespace virel {

Provider<QString> assetQueryProvider{"assetQueryProvider", [](ProviderRef&) { return QString(); }};

Provider<AssetCategoryFilter> assetCategoryProvider{"assetCategoryProvider",
                                                    [](ProviderRef&) { return AssetCategoryFilter::all; }};

Provider<std::optional<AssetType>> assetDbSubFilterProvider{"assetDbSubFilterProvider",
                                                            [](ProviderRef&) { return std::optional<AssetType>(); }};

Provider<QSet<QString>> selectedTagIdsProvider{"selectedTagIdsProvider", [](ProviderRef&) { return QSet<QString>(); }};

}  // namespace virel
