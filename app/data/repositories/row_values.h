#pragma once

#include "app/domain/entities/db_row.h"

#include <QList>
#include <QStringList>
#include <QVariantList>

namespace virel::rowvalues {

// The row's values in the given column order, as statement parameters.
inline QVariantList inOrder(const DbRow& row, const QStringList& columns) {
    QVariantList values;
    values.reserve(columns.size());
    for (const QString& c : columns) values.append(row.value(c));
    return values;
}

// Each row read back as a T through T::fromMap, in the rows' order.
template <typename T>
QList<T> entities(const QList<DbRow>& rows) {
    QList<T> out;
    out.reserve(rows.size());
    for (const DbRow& row : rows) out.append(T::fromMap(row));
    return out;
}

}  // namespace virel::rowvalues
