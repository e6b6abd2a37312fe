/*
 * Holds the rules of both filters of the data tab. activeServerFilters turns the editable filter
 * rows into the conditions of a load, asking filterOpTakesValue whether a blank value rules a row
 * out. pageFilteredRows works later and only in memory, on rows already loaded.
 */
#include "app/features/database/page_filters.h"

#include "app/core/results/cell_text.h"

namespace virel {

const QList<SqlFilterOp>& filterOps() {
    static const QList<SqlFilterOp> ops{
        SqlFilterOp::eq,         SqlFilterOp::ne,     SqlFilterOp::gt,        SqlFilterOp::gte,
        SqlFilterOp::lt,         SqlFilterOp::lte,    SqlFilterOp::contains,  SqlFilterOp::startsWith,
        SqlFilterOp::endsWith,   SqlFilterOp::isNull, SqlFilterOp::isNotNull, SqlFilterOp::isEmpty,
        SqlFilterOp::isNotEmpty,
    };
    return ops;
}

QString filterOpLabel(SqlFilterOp op) {
    switch (op) {
        case SqlFilterOp::eq:
            return QStringLiteral("=");
        case SqlFilterOp::ne:
            return QStringLiteral("≠");
        case SqlFilterOp::gt:
            return QStringLiteral(">");
        case SqlFilterOp::gte:
            return QStringLiteral("≥");
        case SqlFilterOp::lt:
            return QStringLiteral("<");
        case SqlFilterOp::lte:
            return QStringLiteral("≤");
        case SqlFilterOp::contains:
            return QStringLiteral("包含");
        case SqlFilterOp::startsWith:
            return QStringLiteral("开头是");
        case SqlFilterOp::endsWith:
            return QStringLiteral("结尾是");
        case SqlFilterOp::isNull:
            return QStringLiteral("为 NULL");
        case SqlFilterOp::isNotNull:
            return QStringLiteral("非 NULL");
        case SqlFilterOp::isEmpty:
            return QStringLiteral("为空串");
        case SqlFilterOp::isNotEmpty:
            return QStringLiteral("非空串");
    }
    // Reached only by a value outside the named operators; without a default case above, a
    // compiler can warn when a new operator has no label.
    return {};
}

bool filterOpTakesValue(SqlFilterOp op) {
    switch (op) {
        case SqlFilterOp::isNull:
        case SqlFilterOp::isNotNull:
        case SqlFilterOp::isEmpty:
        case SqlFilterOp::isNotEmpty:
            return false;
        default:
            return true;
    }
}

QList<SqlColumnFilter> activeServerFilters(const ServerFilters& filters, const QStringList& columnNames) {
    QList<SqlColumnFilter> active;
    for (const std::shared_ptr<SqlColumnFilter>& f : filters) {
        // The column check is case-sensitive and exact, so a filter left over from another table
        // drops out unless this table has a column of that name.
        if (!f || f->column.isEmpty() || !columnNames.contains(f->column)) continue;
        const QString value = f->value.trimmed();
        // A value of three blanks trims to nothing: eq is then skipped, while isNull still takes
        // part.
        if (filterOpTakesValue(f->op) && value.isEmpty()) continue;
        // A copy is appended, so later edits of the row don't reach a load already prepared, and
        // trimming leaves the field's own text alone.
        active.append(SqlColumnFilter{f->column, f->op, value});
    }
    return active;
}

DbCellRows pageFilteredRows(const DbCellRows& rows, const QString& filter) {
    if (filter.isEmpty()) return rows;
    DbCellRows kept;
    for (const DbCellRow& row : rows) {
        for (const QVariant& v : row) {
            // The filter is not empty here, so a cell counting as empty text could never contain
            // it.
            if (!v.isValid() || v.isNull()) continue;
            if (cellText(v).toLower().contains(filter)) {
                kept.append(row);
                // One matching cell is enough; going on would append the same row once per match.
                break;
            }
        }
    }
    return kept;
}

}  // namespace virel
