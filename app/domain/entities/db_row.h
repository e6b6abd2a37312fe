#pragma once

#include <QVariantMap>

namespace virel {

// One database row as the entities read and write it: SQLite column name -> value. SQL NULL is a null
// QVariant (QVariant() or one holding std::nullptr_t); TEXT is QString, INTEGER an integer type (int or
// qlonglong), REAL double. A QVariantMap keeps its keys sorted: the column order of a table is given by each
// entity's `columns()`.
using DbRow = QVariantMap;

}  // namespace virel
