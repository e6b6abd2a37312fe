/*
 * Builds an SqliteError from a connection's last error, or from the bare result code when there is
 * no connection.
 */
#include "app/data/database/sqlite_error.h"

#include <sqlite3.h>

namespace virel {

SqliteError SqliteError::fromConnection(sqlite3* db, int rc) {
    const int code = db != nullptr ? sqlite3_extended_errcode(db) : rc;
    const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // The extended code counts only if its low byte matches rc: 2067 refines 19, an unrelated code
    // gives way to rc.
    return SqliteError((code & 0xff) == (rc & 0xff) ? code : rc, QString::fromUtf8(message));
}

QString SqliteError::text() const { return QStringLiteral("SqliteException(%1): %2").arg(code_).arg(message_); }

}  // namespace virel
