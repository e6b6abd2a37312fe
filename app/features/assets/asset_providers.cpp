#include "app/features/assets/asset_providers.h"

namespace virel {

Provider<QString> assetQueryProvider{"assetQueryProvider", [](ProviderRef&) { return QString(); }};

Provider<AssetCategoryFilter> assetCategoryProvider{"assetCategoryProvider",
                                                    [](ProviderRef&) { return AssetCategoryFilter::all; }};

Provider<std::optional<AssetType>> assetDbSubFilterProvider{"assetDbSubFilterProvider",
                                                            [](ProviderRef&) { return std::optional<AssetType>(); }};

Provider<QSet<QString>> selectedTagIdsProvider{"selectedTagIdsProvider", [](ProviderRef&) { return QSet<QString>(); }};

Provider<int> assetsRefreshProvider{"assetsRefreshProvider", [](ProviderRef&) { return 0; }};

void raiseAssetsRefresh(ProviderContainer& container) {
    container.set(assetsRefreshProvider, container.read(assetsRefreshProvider) + 1);
}

}  // namespace virel
