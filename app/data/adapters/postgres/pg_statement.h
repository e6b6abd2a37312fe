#pragma once

#include "app/data/adapters/db/db_cell.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace virel {

// One statement for a PostgreSQL session, as the adapter hands it to the connection's thread.
struct PgStatement {
    QByteArray sql;
    // The user's own text goes through the simple protocol unchanged, several statements allowed; statements the
    // adapter builds go through the extended protocol with positional text parameters ($1, $2, ...) of unknown
    // type, never spliced into the text.
    bool userText = false;
    std::vector<std::optional<QByteArray>> params;
    // Rows kept per result; with a cap the rows are read one at a time and the rest dropped, so a huge result
    // never sits in memory. Without one the result is read whole: only for statements that bound their rows.
    std::optional<int> maxRows;
    // Every kept cell through CellCap.
    bool capCells = false;
    // The client's statement time-out: past it the server is asked to cancel the statement, and the statement
    // fails with VirelException(timeoutMessage, "timeout").
    std::optional<std::chrono::milliseconds> timeout;
    QString timeoutMessage;
    // Once set, no more rows are converted (the caller has given up on the result).
    std::shared_ptr<const std::atomic<bool>> stopRows;
    // Runs inside BEGIN READ ONLY, rolled back afterwards whatever the outcome, and the session then reset
    // (DISCARD ALL) and given its own settings again.
    bool readOnly = false;
};

// What a statement returned: for a text of several statements, the last result, as the server's own client
// shows it.
struct PgStatementResult {
    QStringList columns;
    DbCellRows rows;
    // The rows changed as the command tag says; 0 for a read.
    qint64 affectedRows = 0;
    // From sending the statement to receiving the last of its reply.
    qint64 elapsedMs = 0;
};

}  // namespace virel
