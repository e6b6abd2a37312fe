#pragma once

#include "app/data/adapters/db/db_cell.h"

#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace virel {

// One page of a browsed table.
struct DbBrowsePage {
    QStringList columns;
    // Each row through CellCap::mapRow.
    DbCellRows rows;
    // Never below 0.
    int offset = 0;
    // The page size after clamping to 1..500.
    int limit = 1;
    // The page statement alone; the count statement is not included.
    qint64 elapsedMs = 0;
    // The row count under the same filter, when it was asked for and could be read.
    std::optional<qint64> total;

    // A copy with the given total; without one the total stays as it was. The screen attaches a count it
    // fetched separately this way.
    DbBrowsePage copyWith(std::optional<qint64> newTotal = std::nullopt) const;

    friend bool operator==(const DbBrowsePage&, const DbBrowsePage&) = default;
};

}  // namespace virel
