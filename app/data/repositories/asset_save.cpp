/*
 * Writes one asset together with its optional credential, tag and link. saveAssetIn issues the
 * statements in the order credential, asset, tag, links, so that rows naming another row's id come
 * after it. It opens no transaction itself: the all-or-nothing result depends on the caller's,
 * which saveAsset supplies by running it as one job on the database's worker.
 */
#include "app/data/repositories/asset_save.h"

#include "app/data/database/virel_database.h"
#include "app/data/repositories/row_values.h"
#include "app/data/repositories/sqlite_asset_repository.h"
#include "app/domain/entities/tag.h"

namespace virel {

void saveAssetIn(DbStatements& statements, const AssetSave& save) {
    if (save.credential) {
        // The values are bound by position, so Credential::columns() has to match the column list
        // here. created_at is left out of the update: saving a stored id again keeps its first
        // creation time.
        statements.execute(
            QStringLiteral("INSERT INTO credentials(id, name, kind, ciphertext, passphrase_ciphertext, created_at) "
                           "VALUES (?, ?, ?, ?, ?, ?) "
                           "ON CONFLICT(id) DO UPDATE SET name = excluded.name, kind = excluded.kind, "
                           "ciphertext = excluded.ciphertext, passphrase_ciphertext = excluded.passphrase_ciphertext"),
            rowvalues::inOrder(save.credential->toMap(), Credential::columns()));
    }
    SqliteAssetRepository::upsertAssetIn(statements, save.asset);
    const QString& id = save.asset.id;

    if (save.tagName) {
        // Tag names are unique: a name already stored means that tag, not a second row that could never be
        // written.
        const QList<DbRow> found =
            statements.select(QStringLiteral("SELECT id FROM tags WHERE name = ?"), {*save.tagName});
        QString tagId;
        if (!found.isEmpty()) {
            // The stored id wins and newTagId goes unused: if the name is stored under "t1", the
            // asset is attached to "t1".
            tagId = found.first().value(QStringLiteral("id")).toString();
        } else {
            Tag tag;
            tag.id = save.newTagId;
            tag.name = *save.tagName;
            statements.execute(QStringLiteral("INSERT INTO tags(id, name, color) VALUES (?, ?, ?)"),
                               {tag.id, tag.name, tag.color});
            tagId = tag.id;
        }
        // Saving again with a tag the asset already has changes nothing here instead of failing.
        statements.execute(QStringLiteral("INSERT OR IGNORE INTO asset_tags(asset_id, tag_id) VALUES (?, ?)"),
                           {id, tagId});
    }

    if (save.dropPanelLinks) {
        // Has to run before the search below, or an old "related" link about to go would count as
        // existing and keep the new one from being written.
        statements.execute(QStringLiteral("DELETE FROM asset_links WHERE (from_asset_id = ? OR to_asset_id = ?) "
                                          "AND relation IN ('baota_on', 'related')"),
                           {id, id});
    }
    if (save.link) {
        const AssetLink& link = *save.link;
        // The two ids are bound a second time in swapped order, so a new link from A to B also
        // finds a stored one from B to A. A link of another relation does not count.
        const QList<DbRow> existing = statements.select(
            QStringLiteral("SELECT id FROM asset_links WHERE relation = ? AND ((from_asset_id = ? AND to_asset_id = ?) "
                           "OR (from_asset_id = ? AND to_asset_id = ?)) LIMIT 1"),
            {link.relation, link.fromAssetId, link.toAssetId, link.toAssetId, link.fromAssetId});
        if (existing.isEmpty()) {
            statements.execute(
                QStringLiteral("INSERT INTO asset_links(id, from_asset_id, to_asset_id, relation) VALUES (?, ?, ?, ?) "
                               "ON CONFLICT(id) DO UPDATE SET from_asset_id = excluded.from_asset_id, "
                               "to_asset_id = excluded.to_asset_id, relation = excluded.relation"),
                {link.id, link.fromAssetId, link.toAssetId, link.relation});
        }
    }
}

// The save is moved into the body, so the worker reads data of its own. A failure rolls the
// transaction back and is thrown again from the co_await to whoever awaits this task.
QCoro::Task<void> saveAsset(std::shared_ptr<VirelDatabase> database, AssetSave save) {
    // The coroutine frame holds the database for as long as the transaction runs.
    QCoro::Task<void> writing = database->runInTransaction(
        [save = std::move(save)](DbStatements& statements) { saveAssetIn(statements, save); });
    co_await std::move(writing);
}

}  // namespace virel
