/*
 * Turns asset types and filter categories into what the screen shows: labels, badge kinds and
 * icons, plus the test that ties a type to a category. The functions keep no state except
 * assetScreenIcon, which registers the embedded icon files on its first call. A new asset type
 * needs its own case in assetKind and assetTypeLabel, while assetGroupTitle falls back to the
 * latter.
 */
#include "app/features/assets/asset_type_ui.h"

// Q_INIT_RESOURCE must be used outside any namespace. The resources live in a static library: without this
// reference the linker would drop their object file and every icon would be missing.
static void initAssetScreenIcons() { Q_INIT_RESOURCE(asset_icons); }

namespace virel {

bool matches(AssetCategoryFilter filter, AssetType type) {
    switch (filter) {
        case AssetCategoryFilter::all:
            return true;
        case AssetCategoryFilter::host:
            return type == AssetType::host;
        case AssetCategoryFilter::database:
            // These are the types of kDatabaseTypes, which the filter bar builds its chips from; a
            // new database type belongs in both. For example, redis passes here and under all, but
            // under no other category.
            return type == AssetType::mysql || type == AssetType::postgres || type == AssetType::redis;
        case AssetCategoryFilter::baota:
            return type == AssetType::baota;
        case AssetCategoryFilter::note:
            return type == AssetType::note;
    }
    return false;
}

QString categoryLabel(AssetCategoryFilter filter) {
    switch (filter) {
        case AssetCategoryFilter::all:
            return QStringLiteral("全部");
        case AssetCategoryFilter::host:
            return QStringLiteral("主机");
        case AssetCategoryFilter::database:
            return QStringLiteral("数据库");
        case AssetCategoryFilter::baota:
            return QStringLiteral("宝塔");
        case AssetCategoryFilter::note:
            return QStringLiteral("备注");
    }
    return {};
}

design::VirelIcon categoryIcon(AssetCategoryFilter filter) {
    switch (filter) {
        case AssetCategoryFilter::all:
            // The apps icon comes from this screen's own resources, the other four from the design
            // kit.
            return assetScreenIcon(QStringLiteral("apps"));
        case AssetCategoryFilter::host:
            return design::VirelIcon::material(QStringLiteral("dns"));
        case AssetCategoryFilter::database:
            return design::VirelIcon::material(QStringLiteral("storage"));
        case AssetCategoryFilter::baota:
            return design::VirelIcon::material(QStringLiteral("dashboard_customize"));
        case AssetCategoryFilter::note:
            return design::VirelIcon::material(QStringLiteral("sticky_note_2"));
    }
    return {};
}

design::VirelAssetKind assetKind(AssetType type) {
    switch (type) {
        case AssetType::host:
            return design::VirelAssetKind::host;
        case AssetType::mysql:
            return design::VirelAssetKind::mysql;
        case AssetType::postgres:
            return design::VirelAssetKind::postgres;
        case AssetType::redis:
            return design::VirelAssetKind::redis;
        case AssetType::note:
            return design::VirelAssetKind::note;
        case AssetType::baota:
            return design::VirelAssetKind::baota;
    }
    // Reached only by a value outside the enumerators, which then gets the note badge.
    return design::VirelAssetKind::note;
}

QString assetGroupTitle(AssetType type) {
    switch (type) {
        case AssetType::host:
            return QStringLiteral("主机 / SSH");
        case AssetType::baota:
            return QStringLiteral("宝塔面板");
        // Only the host title differs from the type's label: "主机 / SSH" against "主机".
        default:
            return assetTypeLabel(type);
    }
}

QString assetTypeLabel(AssetType type) {
    switch (type) {
        case AssetType::host:
            return QStringLiteral("主机");
        case AssetType::mysql:
            return QStringLiteral("MySQL");
        case AssetType::postgres:
            return QStringLiteral("PostgreSQL");
        case AssetType::redis:
            return QStringLiteral("Redis");
        case AssetType::note:
            return QStringLiteral("备注");
        case AssetType::baota:
            return QStringLiteral("宝塔面板");
    }
    return {};
}

design::VirelIcon assetScreenIcon(const QString& name) {
    // A function-local static is initialised once, on the first call, so the files are registered
    // before the path below is first used, and later calls skip the step. The name apps becomes
    // ":/virel_assets/icons/apps.svg"; names are not checked here.
    static const bool loaded = [] {
        initAssetScreenIcons();
        return true;
    }();
    (void)loaded;
    return design::VirelIcon(QStringLiteral(":/virel_assets/icons/") + name + QStringLiteral(".svg"));
}

}  // namespace virel
