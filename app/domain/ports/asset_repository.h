#pragma once

#include "app/domain/entities/asset.h"
#include "app/domain/entities/asset_link.h"
#include "app/domain/entities/tag.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace virel {

// Assets, the links between them and their tags. Every operation completes asynchronously with its result or
// the storage's error.
class AssetRepository {
  public:
    virtual ~AssetRepository() = default;

    // Sorted by sort order, then name. A query that is not blank keeps the assets whose name, host or notes
    // contain it (ASCII letters in any case; "%" and "_" act as wildcards).
    virtual QCoro::Task<QList<Asset>> listAssets(std::optional<QString> query = std::nullopt) = 0;
    // Links with the asset at either end.
    virtual QCoro::Task<QList<AssetLink>> linksForAsset(QString id) = 0;
    virtual QCoro::Task<QList<AssetLink>> listLinks() = 0;
    // Sorted by name.
    virtual QCoro::Task<QList<Tag>> listTags() = 0;
    // Every requested id (duplicates once) with its tags sorted by name, or an empty list.
    virtual QCoro::Task<QMap<QString, QList<Tag>>> tagsForAssets(QStringList ids) = 0;
    virtual QCoro::Task<QList<Tag>> tagsForAsset(QString id) = 0;

    // Insert, or update every column but the id and the creation time.
    virtual QCoro::Task<void> upsertAsset(Asset asset) = 0;
    // Insert, or update name and colour of the same id (a new id with a taken name fails).
    virtual QCoro::Task<void> upsertTag(Tag tag) = 0;
    virtual QCoro::Task<void> upsertLink(AssetLink link) = 0;
    virtual QCoro::Task<void> deleteLink(QString id) = 0;
    // Replaces the asset's tags, in one transaction; tag ids are not looked up.
    virtual QCoro::Task<void> setAssetTags(QString assetId, QStringList tagIds) = 0;
    // The asset with its tag rows and its links, in one transaction. Its credential and history stay.
    virtual QCoro::Task<void> deleteAsset(QString id) = 0;
};

}  // namespace virel
