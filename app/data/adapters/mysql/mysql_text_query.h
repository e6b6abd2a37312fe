#pragma once

#include "app/data/adapters/db/virel_query_result.h"
#include "app/data/adapters/mysql/mysql_connection.h"

#include <QString>

#include <atomic>

namespace virel {

struct MysqlTextOptions {
    // Rows kept of a result set; the rest are read and dropped.
    int maxRows = 1000;
    // Rows past maxRows that are read and dropped before the statement is stopped instead (a single statement
    // only: stopping one of several would skip the statements after it without a word).
    int drainRows = 10000;
    // Run the text as the only statement (multi-statements off), in a session set to SET SESSION TRANSACTION
    // READ ONLY and inside START TRANSACTION READ ONLY, rolled back afterwards whatever happened; the session is
    // then reset and given the connect's settings again (MysqlConnection::resetSession).
    bool readOnly = false;
    // Raised when the screen cancels: no further rows are kept and the running statement is stopped. May be null.
    const std::atomic<bool>* cancel = nullptr;
};

// Runs the user's SQL text unchanged through the text protocol (several statements allowed) and reads every
// result it gives, so that the connection is ready for the next command whatever happened. Rows are read one at
// a time, never the whole result at once.
//
// The result shown is the last result set of the text (columns and at most maxRows rows, each cell through
// CellCap); affectedRows adds up the rows changed by its statements without a result set; elapsedMs counts the
// waits for the server's replies, not the reading of rows. Server errors pass on as MysqlError.
VirelQueryResult runMysqlText(MysqlConnection& connection, const QString& sql, const MysqlTextOptions& options);

// The most statements the text can hold under any way a MySQL server may read it (quotes, comments and
// versioned comments depend on session settings).
int mysqlStatementCount(const QString& sql);

}  // namespace virel
