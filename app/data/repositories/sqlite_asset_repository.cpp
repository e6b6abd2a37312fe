/*
 * Stores and reads assets, tags and links through SQL run on the database's worker. Each method
 * queues its job at the call, so a read requested after a write sees that write, and the bodies
 * capture their arguments by value because they may run after the method has returned. Assets and
 * tags are built row by row while the statement steps; links go through DbRow and fromMap. Changes
 * that take several statements run in a transaction, and single statements go without one.
 */
#include "app/data/repositories/sqlite_asset_repository.h"

#include "app/data/database/db_row_view.h"
#include "app/data/database/virel_database.h"
#include "app/data/repositories/asset_rows.h"
#include "app/data/repositories/row_values.h"

#include <algorithm>
#include <optional>

namespace virel {
namespace {

// The 13 placeholders are filled in the order of Asset::columns(), which has to match the column
// list here. created_at is missing from the update on purpose of the upsert: an asset written
// again keeps the creation time of its first insert.
const QString kUpsertAsset = QStringLiteral(
    "INSERT INTO assets(id, name, type, folder_id, host, port, username, database_name, notes, sort_order, "
    "credential_id, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT(id) DO UPDATE SET name = excluded.name, type = excluded.type, folder_id = excluded.folder_id, "
    "host = excluded.host, port = excluded.port, username = excluded.username, "
    "database_name = excluded.database_name, notes = excluded.notes, sort_order = excluded.sort_order, "
    "credential_id = excluded.credential_id, updated_at = excluded.updated_at");

// The aliases are the names the row readers look up: id, name and color for TagColumns::of,
// asset_id for appendTagRows.
const QString kTagsOfAssets = QStringLiteral(
    "SELECT atg.asset_id AS asset_id, t.id AS id, t.name AS name, t.color AS color "
    "FROM asset_tags atg INNER JOIN tags t ON t.id = atg.tag_id");

// Appends each row's tag to the list of its asset id, for the ids the map holds.
void appendTagRows(DbStatements& statements, const QString& sql, const QVariantList& parameters,
                   QMap<QString, QList<Tag>>& result) {
    // Resolved at the first row and reused, since the positions are the same for each row of one
    // statement; a result without rows never needs them.
    std::optional<TagColumns> columns;
    int assetColumn = -1;
    statements.selectEach(sql, parameters, [&](const DbRowView& row) {
        if (!columns) {
            columns = TagColumns::of(row);
            assetColumn = row.indexOf("asset_id");
        }
        // As the IN list compares: a text column to text, never a blob's bytes.
        if (row.kind(assetColumn) != DbRowView::Kind::text) return;
        // The pass over all assets also brings rows of ids nobody asked for. They are dropped
        // before a Tag is built for them.
        const auto slot = result.find(row.text(assetColumn));
        if (slot != result.end()) slot->append(readTag(row, *columns));
    });
}

// The result has a key for each distinct id asked for, with an empty list where the asset has no
// tags or does not exist. For b, a, b the query binds b and a once each, and the map holds a and
// b.
QMap<QString, QList<Tag>> tagsOf(DbStatements& statements, const QStringList& ids) {
    QStringList unique = ids;
    unique.removeDuplicates();  // keeps the first of each, in order
    if (unique.isEmpty()) return {};
    // Sorted, each id goes in at the map's end instead of being searched for.
    QStringList sorted = unique;
    std::sort(sorted.begin(), sorted.end());
    QMap<QString, QList<Tag>> result;
    for (const QString& id : std::as_const(sorted)) result.insert(result.cend(), id, {});
    // 500 distinct ids still go through the IN list; 501 take the full pass. Duplicates are
    // already gone, so they do not push a request over the limit.
    if (unique.size() > SqliteAssetRepository::kMaxIdsPerQuery) {
        // Tags of more ids than one run takes (the whole list's): one pass over every tag of every asset costs
        // less than a statement per run, each parsed and bound anew. Tag names are unique, so the global order
        // by name is each asset's order.
        appendTagRows(statements, kTagsOfAssets + QStringLiteral(" ORDER BY t.name ASC"), {}, result);
        return result;
    }
    // One mark per id: three ids give "?,?,?". The ids themselves are bound, so their text never
    // becomes part of the SQL.
    QStringList marks(unique.size(), QStringLiteral("?"));
    QVariantList parameters;
    parameters.reserve(unique.size());
    for (const QString& id : std::as_const(unique)) parameters.append(id);
    appendTagRows(
        statements,
        kTagsOfAssets +
            QStringLiteral(" WHERE atg.asset_id IN (%1) ORDER BY t.name ASC").arg(marks.join(QLatin1Char(','))),
        parameters, result);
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
    // A missing query and one of blanks alone both end up empty here and list every asset.
    const QString trimmed = query ? query->trimmed() : QString();
    if (!trimmed.isEmpty()) {
        sql += QStringLiteral(" WHERE (name LIKE ? OR host LIKE ? OR notes LIKE ?)");
        // "db" becomes "%db%" and matches "web-db-1" in any of the three columns. A NULL host or
        // note cannot match by itself, but the row is still found through another column.
        const QString pattern = QLatin1Char('%') + trimmed + QLatin1Char('%');
        parameters = {pattern, pattern, pattern};
    }
    sql += QStringLiteral(" ORDER BY sort_order ASC, name ASC");
    return db_->run([sql, parameters](DbStatements& statements) {
        QList<Asset> assets;
        std::optional<AssetColumns> columns;
        statements.selectEach(sql, parameters, [&](const DbRowView& row) {
            if (!columns) columns = AssetColumns::of(row);
            assets.append(readAsset(row, *columns));
        });
        return assets;
    });
}

QCoro::Task<QList<AssetLink>> SqliteAssetRepository::linksForAsset(QString id) {
    return db_->run([id](DbStatements& statements) {
        // A link whose two ends are the same asset meets both conditions and is still returned
        // once.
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
        QList<Tag> tags;
        std::optional<TagColumns> columns;
        statements.selectEach(QStringLiteral("SELECT * FROM tags ORDER BY name ASC"), {}, [&](const DbRowView& row) {
            if (!columns) columns = TagColumns::of(row);
            tags.append(readTag(row, *columns));
        });
        return tags;
    });
}

QCoro::Task<QMap<QString, QList<Tag>>> SqliteAssetRepository::tagsForAssets(QStringList ids) {
    return db_->run([ids](DbStatements& statements) { return tagsOf(statements, ids); });
}

QCoro::Task<QList<Tag>> SqliteAssetRepository::tagsForAsset(QString id) {
    // tagsOf enters the id even when it has no tags, so an untagged asset gives an empty list.
    return db_->run([id](DbStatements& statements) { return tagsOf(statements, {id}).value(id); });
}

QCoro::Task<void> SqliteAssetRepository::upsertAsset(Asset asset) {
    // One statement is atomic in SQLite by itself, so plain run is enough; to save many assets
    // together, call upsertAssetIn inside one transaction.
    return db_->run([asset](DbStatements& statements) { upsertAssetIn(statements, asset); });
}

QCoro::Task<void> SqliteAssetRepository::upsertTag(Tag tag) {
    // Only a clash on the id turns into an update. Tag names are unique, so a name held by another
    // tag makes the statement fail, and the error arrives through the task.
    return db_->execute(QStringLiteral("INSERT INTO tags(id, name, color) VALUES (?, ?, ?) "
                                       "ON CONFLICT(id) DO UPDATE SET name = excluded.name, color = excluded.color"),
                        {tag.id, tag.name, tag.color});
}

QCoro::Task<void> SqliteAssetRepository::upsertLink(AssetLink link) {
    // Matches on the link's id alone: a stored id gets new ends and relation. Unlike saveAssetIn,
    // it does not look for a link that already joins the two assets.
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
    // Replaces the whole set: tags not in tagIds are detached, and an empty list detaches them
    // all. In one transaction, a failed insert brings the old tags back instead of leaving the
    // asset with part of the new ones. An id listed twice is attached once.
    return db_->runInTransaction([assetId, tagIds](DbStatements& statements) {
        statements.execute(QStringLiteral("DELETE FROM asset_tags WHERE asset_id = ?"), {assetId});
        for (const QString& tagId : tagIds) {
            statements.execute(QStringLiteral("INSERT OR IGNORE INTO asset_tags(asset_id, tag_id) VALUES (?, ?)"),
                               {assetId, tagId});
        }
    });
}

QCoro::Task<void> SqliteAssetRepository::deleteAsset(QString id) {
    // The rows that carry the asset's id go first, links at either end included, and the asset
    // last, so no step leaves them pointing at a deleted asset. The tags themselves and the
    // asset's credential row are not touched.
    return db_->runInTransaction([id](DbStatements& statements) {
        statements.execute(QStringLiteral("DELETE FROM asset_tags WHERE asset_id = ?"), {id});
        statements.execute(QStringLiteral("DELETE FROM asset_links WHERE from_asset_id = ? OR to_asset_id = ?"),
                           {id, id});
        statements.execute(QStringLiteral("DELETE FROM assets WHERE id = ?"), {id});
    });
}

}  // namespace virel
