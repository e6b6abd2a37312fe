#pragma once

#include <QString>

namespace virel {

class SqliteConnection;

// The vault's schema: version 1 creates every table, version 2 makes the session history one row per asset
// and session kind.
namespace dbschema {

inline constexpr int kCurrentVersion = 2;
// History rows kept by pruneSessionsMeta.
inline constexpr int kSessionHistoryLimit = 200;

// Connection settings, then the steps from the stored version up to the current one. A version above the
// current one is left as it is.
void migrate(SqliteConnection& db);

// Fails with StateError "本地数据库完整性校验失败: " and SQLite's first reported problem.
void checkIntegrity(SqliteConnection& db);

// Keeps the 200 newest history rows, deleting the rest one by one inside the caller's transaction, if any.
void pruneSessionsMeta(SqliteConnection& db);

// The version-1 script (one call of execute).
const QString& versionOneScript();

}  // namespace dbschema
}  // namespace virel
