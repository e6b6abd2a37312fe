#pragma once

#include "app/core/sql/filter/sql_column_filter.h"

#include <QStringList>

#include <optional>

namespace virel {

// Reads one free-text filter line the way a user types it ("age >= 18", "name 包含 li", "email IS NULL",
// "城市 为空") into a condition on one of the table's columns.
class SqlFilterParser {
  public:
    // Nothing when the line names no known column or cannot be read; the column comes back as knownColumns
    // writes it.
    static std::optional<SqlColumnFilter> tryParse(const QString& text, const QStringList& knownColumns);
};

}  // namespace virel
