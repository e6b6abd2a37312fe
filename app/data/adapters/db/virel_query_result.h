#pragma once

#include "app/data/adapters/db/db_cell.h"

#include <QStringList>
#include <QtGlobal>

namespace virel {

// The result of one statement of the SQL tab (or one Redis reply shown as a table).
struct VirelQueryResult {
    // In result order; empty for a statement without a result set.
    QStringList columns;
    // At most the query's row limit, each with exactly one cell per column.
    DbCellRows rows;
    // As the server reports it; 0 for a plain SELECT.
    qint64 affectedRows = 0;
    // From just before the statement was sent until its reply arrived.
    qint64 elapsedMs = 0;

    friend bool operator==(const VirelQueryResult&, const VirelQueryResult&) = default;
};

}  // namespace virel
