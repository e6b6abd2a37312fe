#pragma once

#include "app/application/database/database_calls.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace virel {

// The data tab's filters as plain functions: the server filter rows that take part in a load, and the page
// filter over the shown rows.

// The server filter rows, each one object that its row control edits in place (the panel keys its rows by it).
using ServerFilters = QList<std::shared_ptr<SqlColumnFilter>>;

// The thirteen operators in their declared order, their labels in the operator drop-down ("=", "≠", ">", "≥",
// "<", "≤", "包含", "开头是", "结尾是", "为 NULL", "非 NULL", "为空串", "非空串"), and whether one needs a value.
const QList<SqlFilterOp>& filterOps();
QString filterOpLabel(SqlFilterOp op);
bool filterOpTakesValue(SqlFilterOp op);

// The rows that take part in a load, in order, as new filters with trimmed values: those whose column is one of
// the table's, and whose operator needs no value or whose trimmed value is not empty. The others are left out
// without a word.
QList<SqlColumnFilter> activeServerFilters(const ServerFilters& filters, const QStringList& columnNames);

// The page filter: all rows for an empty filter, else the rows in which some cell's text (cellText, lower-cased)
// contains it; an absent cell counts as empty text. filter is already trimmed and lower-cased.
DbCellRows pageFilteredRows(const DbCellRows& rows, const QString& filter);

}  // namespace virel
