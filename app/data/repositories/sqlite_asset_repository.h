#pragma once

#include "app/domain/ports/asset_repository.h"

#include <memory>

namespace virel {

class DbStatements;
class VirelDatabase;

class SqliteAssetRepository : public AssetRepository {
  public:
    // tagsForAssets binds at most this many ids in its IN list, well below SQLite's limit on parameters of one
    // statement (999 in older builds, 32766 since 3.32); more ids are answered by one pass over every asset's tags.
    static constexpr qsizetype kMaxIdsPerQuery = 500;

    explicit SqliteAssetRepository(std::shared_ptr<VirelDatabase> db);

    // upsertAsset's statement inside a body the caller runs on the database (many assets in one transaction).
    static void upsertAssetIn(DbStatements& statements, const Asset& asset);

    QCoro::Task<QList<Asset>> listAssets(std::optional<QString> query = std::nullopt) override;
    QCoro::Task<QList<AssetLink>> linksForAsset(QString id) override;
    QCoro::Task<QList<AssetLink>> listLinks() override;
    QCoro::Task<QList<Tag>> listTags() override;
    QCoro::Task<QMap<QString, QList<Tag>>> tagsForAssets(QStringList ids) override;
    QCoro::Task<QList<Tag>> tagsForAsset(QString id) override;
    QCoro::Task<void> upsertAsset(Asset asset) override;
    QCoro::Task<void> upsertTag(Tag tag) override;
    QCoro::Task<void> upsertLink(AssetLink link) override;
    QCoro::Task<void> deleteLink(QString id) override;
    QCoro::Task<void> setAssetTags(QString assetId, QStringList tagIds) override;
    QCoro::Task<void> deleteAsset(QString id) override;

  private:
    std::shared_ptr<VirelDatabase> db_;
};

}  // namespace virel
