/*
 * Writes the history row of a successful open. The time, the title and a possible new id are
 * prepared first, then one transaction looks for the row, updates or inserts it, and prunes the
 * table.
 */
#include "app/application/connect/session_history.h"

#include "app/data/database/virel_database.h"
#include "app/domain/entities/timestamp.h"

#include <QUuid>

namespace virel {

QCoro::Task<void> recordSessionHistory(std::shared_ptr<VirelDatabase> database, QString assetId, SessionKind kind) {
    const QString now = Timestamp::nowUtc().toIso8601();
    const QString kindName = sessionKindName(kind);
    const QString newId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The lambda holds copies, so it does not refer back into this coroutine's frame.
    auto body = [assetId, kindName, now, newId](DbStatements& db) {
        const QList<DbRow> rows =
            db.select(QStringLiteral("SELECT id FROM sessions_meta WHERE asset_id = ? AND kind = ? LIMIT 1"),
                      {assetId, kindName});
        if (!rows.isEmpty()) {
            // The row keeps its id when the same asset and kind are opened again; newId is then
            // left unused.
            db.execute(QStringLiteral("UPDATE sessions_meta\nSET last_connected_at = ?, title = ?\nWHERE id = ?\n"),
                       {now, kindName, rows.first().value(QStringLiteral("id"))});
        } else {
            db.execute(QStringLiteral("INSERT INTO sessions_meta(id, asset_id, kind, last_connected_at, title)\n"
                                      "VALUES (?, ?, ?, ?, ?)\n"),
                       {newId, assetId, kindName, now, kindName});
        }
        // Pruning comes after the write, so the fresh row takes part in the count.
        db.pruneSessionsMeta();
    };
    QCoro::Task<void> writing = database->runInTransaction(std::move(body));
    co_await std::move(writing);
}

}  // namespace virel
