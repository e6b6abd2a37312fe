/*
 * Brings a database up to the current schema, checks its integrity and trims the session history.
 * migrate reads the number in the single row of schema_version and runs the steps above it in
 * order, each storing its own number when done, so a later run resumes from there. The steps
 * change the tables through the connection passed in, and no state is kept between calls.
 */
#include "app/data/database/db_schema.h"

#include "app/core/errors/virel_exception.h"
#include "app/data/database/sqlite_connection.h"

#include <QSet>

#include <optional>

namespace virel::dbschema {
namespace {

// The stored version, or nullopt when the table has no row yet.
std::optional<int> readVersion(SqliteConnection& db) {
    const auto rows = db.select(QStringLiteral("SELECT version FROM schema_version LIMIT 1"));
    if (rows.isEmpty()) return std::nullopt;
    return rows.first().value(QStringLiteral("version")).toInt();
}

// Rebuilds the table with a UNIQUE pair. All rows are read into memory before the drop, so the
// caller's transaction is what protects the history while the table is gone.
void migrateToVersionTwo(SqliteConnection& db) {
    const auto rows = db.select(QStringLiteral("SELECT * FROM sessions_meta ORDER BY last_connected_at DESC"));
    // The newest row of each (asset, kind) pair, pairs in the order they first appear.
    QList<DbRow> kept;
    QSet<QString> seen;
    for (const DbRow& row : rows) {
        // Rows come newest first, so the first of a pair is the one to keep: a1|x at 09:00, a1|y
        // at 08:00, a1|x at 07:00 keeps the first two. The separator keeps "a1" + "2x" apart from
        // "a12" + "x".
        const QString key = row.value(QStringLiteral("asset_id")).toString() + QLatin1Char('|') +
                            row.value(QStringLiteral("kind")).toString();
        if (seen.contains(key)) continue;
        seen.insert(key);
        kept.append(row);
    }
    db.execute(QStringLiteral("DROP TABLE IF EXISTS sessions_meta;"));
    db.execute(
        QStringLiteral("CREATE TABLE sessions_meta (id TEXT PRIMARY KEY, asset_id TEXT NOT NULL, kind TEXT NOT NULL, "
                       "last_connected_at TEXT NOT NULL, title TEXT, UNIQUE (asset_id, kind));"));
    // One row per pair is left by now; a second would break the UNIQUE constraint and fail the
    // insert.
    for (const DbRow& row : kept) {
        db.execute(
            QStringLiteral("INSERT INTO sessions_meta(id, asset_id, kind, last_connected_at, title) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {row.value(QStringLiteral("id")), row.value(QStringLiteral("asset_id")), row.value(QStringLiteral("kind")),
             row.value(QStringLiteral("last_connected_at")), row.value(QStringLiteral("title"))});
    }
    // Part of the same transaction as the rebuild, so the number and the table's shape change
    // together.
    db.execute(QStringLiteral("UPDATE schema_version SET version = 2;"));
}

}  // namespace

// Existing tables are skipped, so the script can run again after a start that was cut short. For
// the same reason a column added here would not reach existing databases; that takes a new version
// step.
const QString& versionOneScript() {
    static const QString script = QStringLiteral(R"sql(
CREATE TABLE IF NOT EXISTS vault_meta (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  kdf_params_json TEXT NOT NULL,
  wrapped_data_key TEXT NOT NULL,
  verifier TEXT NOT NULL,
  schema_version INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS folders (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  parent_id TEXT,
  sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS tags (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  color TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS assets (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  type TEXT NOT NULL,
  folder_id TEXT,
  host TEXT,
  port INTEGER,
  username TEXT,
  database_name TEXT,
  notes TEXT NOT NULL DEFAULT '',
  sort_order INTEGER NOT NULL DEFAULT 0,
  credential_id TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_assets_folder ON assets(folder_id);
CREATE INDEX IF NOT EXISTS idx_assets_name ON assets(name);
CREATE TABLE IF NOT EXISTS asset_tags (
  asset_id TEXT NOT NULL,
  tag_id TEXT NOT NULL,
  PRIMARY KEY (asset_id, tag_id)
);
CREATE TABLE IF NOT EXISTS asset_links (
  id TEXT PRIMARY KEY,
  from_asset_id TEXT NOT NULL,
  to_asset_id TEXT NOT NULL,
  relation TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS credentials (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  kind TEXT NOT NULL,
  ciphertext TEXT NOT NULL,
  passphrase_ciphertext TEXT,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS ssh_host_keys (
  id TEXT PRIMARY KEY,
  host TEXT NOT NULL,
  port INTEGER NOT NULL,
  fingerprint TEXT NOT NULL,
  algorithm TEXT NOT NULL,
  first_seen TEXT NOT NULL,
  UNIQUE (host, port)
);
CREATE TABLE IF NOT EXISTS sessions_meta (
  id TEXT PRIMARY KEY,
  asset_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  last_connected_at TEXT NOT NULL,
  title TEXT
);
)sql");
    return script;
}

// Call it outside a transaction: within one, SQLite ignores the foreign_keys setting and cannot
// switch to WAL. foreign_keys belongs to the connection, not the file, so it has to be set on each
// new connection.
void migrate(SqliteConnection& db) {
    db.execute(QStringLiteral("PRAGMA foreign_keys = ON;"));
    db.execute(QStringLiteral("PRAGMA secure_delete = ON;"));
    db.execute(QStringLiteral("PRAGMA journal_mode = WAL;"));
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL);"));

    // No row and a stored 0 both count as version 0, but the first needs an INSERT and the second
    // an UPDATE. A new file goes from 0 to 1 to 2 in one call; a stored 2 or 3 skips both steps.
    const std::optional<int> stored = readVersion(db);
    int version = stored.value_or(0);
    if (version < 1) {
        db.execute(versionOneScript());
        db.execute(stored ? QStringLiteral("UPDATE schema_version SET version = 1;")
                          : QStringLiteral("INSERT INTO schema_version(version) VALUES (1);"));
        version = 1;
    }
    if (version < 2) {
        db.runInTransaction([&db] { migrateToVersionTwo(db); });
        pruneSessionsMeta(db);
    }
}

void checkIntegrity(SqliteConnection& db) {
    const auto rows = db.select(QStringLiteral("PRAGMA integrity_check;"));
    if (rows.isEmpty()) return;
    // The first column of the first row: SQLite's first problem, or "ok".
    const DbRow& first = rows.first();
    // A row without columns gives empty text, which is not "ok" and therefore fails too.
    const QString result = first.isEmpty() ? QString() : first.constBegin().value().toString();
    if (result != QLatin1String("ok")) throw StateError(QStringLiteral("本地数据库完整性校验失败: ") + result);
}

void pruneSessionsMeta(SqliteConnection& db) {
    const auto rows = db.select(QStringLiteral("SELECT id FROM sessions_meta ORDER BY last_connected_at DESC"));
    // Index 0 is the newest row, so deletion starts at index 200: of 203 rows the last three go,
    // and with 200 or fewer the loop does not run.
    for (qsizetype i = kSessionHistoryLimit; i < rows.size(); ++i) {
        db.execute(QStringLiteral("DELETE FROM sessions_meta WHERE id = ?"), {rows[i].value(QStringLiteral("id"))});
    }
}

}  // namespace virel::dbschema
