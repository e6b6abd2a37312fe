#pragma once

#include "app/application/database/database_calls.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace virel {

// The primary key of one shown row: each key column of the table, in column order, with the row's own cell,
// so that a value a double or a date-time would change reaches the server as the text it sent.
struct RowKey {
    QStringList columns;
    DbCellRow values;

    QVariantMap map() const;
    // "{id: 5}", "{a: 1, b: x}": the pairs in column order.
    QString text() const;
};

// None when the table has no key column or the page lacks one of them.
std::optional<RowKey> rowPrimaryKey(const QList<DbColumnMeta>& columns, const QStringList& pageColumns,
                                    const DbCellRow& row);

// One field of the row editor.
struct RowField {
    DbColumnMeta column;
    // The initial value's text form; empty for an insert, a missing value and NULL.
    QString initial;
    // Whether the user may change it: not for a key column of an edit (the key only addresses the row), nor
    // for a value whose text form is not the stored value (capped, bytes, a list or a map), which would
    // replace what it stands for.
    bool editable = true;
};

// The fields of an edit, one per column in order, from the shown row (cells in the order of pageColumns).
QList<RowField> rowEditFields(const QList<DbColumnMeta>& columns, const QStringList& pageColumns, const DbCellRow& row);
// The empty fields of an insert.
QList<RowField> rowInsertFields(const QList<DbColumnMeta>& columns);

// The columns whose value the server fills in when an insert leaves them out: a default, MySQL's
// auto_increment, a PostgreSQL identity.
bool serverFillsColumn(const DbColumnMeta& column);

// What an edit writes: the editable fields whose text differs from their initial text, as that text, or NULL
// when emptied (an auto-increment column emptied is left alone). Unchanged fields are never written: their
// value may have changed in another session since the page was read.
QVariantMap rowEditChanges(const QList<RowField>& fields, const QStringList& texts);
// What an insert sends: every non-empty field as its text; an empty one as NULL, unless the server fills the
// column in, which it then may.
QVariantMap rowInsertValues(const QList<RowField>& fields, const QStringList& texts);

}  // namespace virel
