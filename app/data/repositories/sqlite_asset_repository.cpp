#include "app/data/repositories/sqlite_asset_repository.h"

#include "app/data/database/virel_database.h"
#include "app/data/repositories/row_values.h"

namespace virel {
namespace {

const QString kUpsertAsset = QStringLiteral(
    "INSERT INTO assets(id, name, type, folder_id, host, port, username, database_name, notes, sort_order, "
    "credential_id, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT(id) DO UPDATE SET name = excluded.name, type = excluded.type, folder_id = excluded.folder_id, "
    "host = excluded.host, port = excluded.port, username = excluded.username, "
    "database_name = excluded.database_name, notes = excluded.notes, sort_order = excluded.sort_order, "
    "credential_id = excluded.credential_id, updated_at = excluded.updated_at");

QMap<QString, QList<Tag>> tagsOf(DbStatements& statements, const QStringList& ids) {
    QStringList unique = ids;
    unique.removeDuplicates();  // keeps the first of each, in order
    QMap<QString, QList<Tag>> result;
    for (const QString& id : unique) result.insert(id, {});
    // Each id falls in exactly one run, so the per-asset order by name holds across runs.
    for (qsizetype start = 0; start < unique.size(); start += SqliteAssetRepository::kMaxIdsPerQuery) {
        const QStringList run = unique.mid(start, SqliteAssetRepository::kMaxIdsPerQuery);
        QStringList marks(run.size(), QStringLiteral("?"));
        QVariantList parameters;
        parameters.reserve(run.size());
        for (const QString& id : run) parameters.append(id);
        const QString sql = QStringLiteral(
                                "SELECT atg.asset_id AS asset_id, t.id AS id, t.name AS name, t.color AS color "
                                "FROM asset_tags atg INNER JOIN tags t ON t.id = atg.tag_id "
                                "WHERE atg.asset_id IN (%1) ORDER BY t.name ASC")
                                .arg(marks.join(QLatin1Char(',')));
        for (const DbRow& row : statements.select(sql, parameters)) {
            result[row.value(QStringLiteral("asset_id")).toString()].append(Tag::fromMap(row));
        }
    }
    return result;
}

}  // namespace

SqliteAssetRepository::SqliteAssetRepository(std::shared_ptr<VirelDatabase> db) : db_(std::move(db)) {}

void SqliteAssetRepository::upsertAssetIn(DbStatements& statements, const Asset& asset) {
    statements.execute(kUpsertAsset, rowvalues::inOrder(asset.toMap(), Asset::columns()));
}

// Reads turn their rows into entities on the database's thread as well: thousands of rows would otherwise hold up
// the UI thread there.
QCoro::Task<QList<Asset>> SqliteAssetRepository::listAssets(std::optional<QString> query) {
    QString sql = QStringLiteral("SELECT * FROM assets");
    QVariantList parameters;
    const QString trimmed = query ? query->trimmed() : QString();
    if (!trimmed.isEmpty()) {
        sql += QStringLiteral(" WHERE (name LIKE ? OR host LIKE ? OR notes LIKE ?)");
        const QString pattern = QLatin1Char('%') + trimmed + QLatin1Char('%');
        parameters = {pattern, pattern, pattern};
    }
    sql += QStringLiteral(" ORDER BY sort_order ASC, name ASC");
    return db_->run([sql, parameters](DbStatements& statements) {
        return rowvalues::entities<Asset>(statements.select(sql, parameters));
    });
}

QCoro::Task<QList<AssetLink>> SqliteAssetRepository::linksForAsset(QString id) {
    return db_->run([id](DbStatements& statements) {
        return rowvalues::entities<AssetLink>(statements.select(
            QStringLiteral("SELECT * FROM asset_links WHERE from_asset_id = ? OR to_asset_id = ?"), {id, id}));
    });
}

QCoro::Task<QList<AssetLink>> SqliteAssetRepository::listLinks() {
    return db_->run([](DbStatements& statements) {
        return rowvalues::entities<AssetLink>(statements.select(QStringLiteral("SELECT * FROM asset_links")));
    });
}

QCoro::Task<QList<Tag>> SqliteAssetRepository::listTags() {
    return db_->run([](DbStatements& statements) {
        return rowvalues::entities<Tag>(statements.select(QStringLiteral("SELECT * FROM tags ORDER BY name ASC")));
    });
}

QCoro::Task<QMap<QString, QList<Tag>>> SqliteAssetRepository::tagsForAssets(QStringList ids) {
    return db_->run([ids](DbStatements& statements) { return tagsOf(statements, ids); });
}

QCoro::Task<QList<Tag>> SqliteAssetRepository::tagsForAsset(QString id) {
    return db_->run([id](DbStatements& statements) { return tagsOf(statements, {id}).value(id); });
}

QCoro::Task<void> SqliteAssetRepository::upsertAsset(Asset asset) {
    return db_->run([asset](DbStatements& statements) { upsertAssetIn(statements, asset); });
}

QCoro::Task<void> SqliteAssetRepository::upsertTag(Tag tag) {
    return db_->execute(QStringLiteral("INSERT INTO tags(id, name, color) VALUES (?, ?, ?) "
                                       "ON CONFLICT(id) DO UPDATE SET name = excluded.name, color = excluded.color"),
                        {tag.id, tag.name, tag.color});
}

QCoro::Task<void> SqliteAssetRepository::upsertLink(AssetLink link) {
    return db_->execute(
        QStringLiteral("INSERT INTO asset_links(id, from_asset_id, to_asset_id, relation) VALUES (?, ?, ?, ?) "
                       "ON CONFLICT(id) DO UPDATE SET from_asset_id = excluded.from_asset_id, "
                       "to_asset_id = excluded.to_asset_id, relation = excluded.relation"),
        {link.id, link.fromAssetId, link.toAssetId, link.relation});
}

QCoro::Task<void> SqliteAssetRepository::deleteLink(QString id) {
    return db_->execute(QStringLiteral("DELETE FROM asset_links WHERE id = ?"), {id});
}

QCoro::Task<void> SqliteAssetRepository::setAssetTags(QString assetId, QStringList tagIds) {
    return db_->runInTransaction([assetId, tagIds](DbStatements& statements) {
        statements.execute(QStringLiteral("DELETE FROM asset_tags WHERE asset_id = ?"), {assetId});
        for (const QString& tagId : tagIds) {
            statements.execute(QStringLiteral("INSERT OR IGNORE INTO asset_tags(asset_id, tag_id) VALUES (?, ?)"),
                               {assetId, tagId});
        }
    });
}

QCoro::Task<void> SqliteAssetRepository::deleteAsset(QString id) {
    return db_->runInTransaction([id](DbStatements& statements) {
        statements.execute(QStringLiteral("DELETE FROM asset_tags WHERE asset_id = ?"), {id});
        statements.execute(QStringLiteral("DELETE FROM asset_links WHERE from_asset_id = ? OR to_asset_id = ?"),
                           {id, id});
        statements.execute(QStringLiteral("DELETE FROM assets WHERE id = ?"), {id});
    });
}

}  // namespace virel
