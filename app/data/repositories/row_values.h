#pragma once

#include "app/domain/entities/db_row.h"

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

}  // namespace virel::rowvalues
