#pragma once

#include "app/domain/entities/asset.h"
#include "virel_design/src/virel_asset_kind.h"
#include "virel_design/src/virel_icon.h"

#include <QString>

#include <array>

namespace virel {

// The category chips of the assets screen, in chip order.
enum class AssetCategoryFilter { all, host, database, baota, note };

inline constexpr std::array<AssetCategoryFilter, 5> kAssetCategoryFilters{
    AssetCategoryFilter::all, AssetCategoryFilter::host, AssetCategoryFilter::database, AssetCategoryFilter::baota,
    AssetCategoryFilter::note};

// Whether an asset of the type belongs to the category.
bool matches(AssetCategoryFilter filter, AssetType type);

QString categoryLabel(AssetCategoryFilter filter);
design::VirelIcon categoryIcon(AssetCategoryFilter filter);

// The database types, in the order of their chips.
inline constexpr std::array<AssetType, 3> kDatabaseTypes{AssetType::mysql, AssetType::postgres, AssetType::redis};

// The groups of the list, in this fixed order whatever the repository's order.
inline constexpr std::array<AssetType, 6> kAssetGroupOrder{AssetType::host,     AssetType::baota, AssetType::mysql,
                                                           AssetType::postgres, AssetType::redis, AssetType::note};

// The badge kind named like the type (no type maps to the kit's "database" kind).
design::VirelAssetKind assetKind(AssetType type);
// "主机 / SSH", "宝塔面板", ...
QString assetGroupTitle(AssetType type);
// The label of the database-type chips and the editor's link choices: "主机", "MySQL", ...
QString assetTypeLabel(AssetType type);

// The screen's own icons beyond the kit's: apps, terminal, folder_open, open_in_browser, play_arrow, more_horiz.
design::VirelIcon assetScreenIcon(const QString& name);

}  // namespace virel
