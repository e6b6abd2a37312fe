#pragma once

#include <QList>
#include <QVariant>
#include <QVariantList>

namespace virel {

// One result cell as the database adapters hand it to the screens, already through CellCap:
//   null               an invalid or null QVariant
//   integers           qlonglong (or another integral type)
//   floating point     double
//   booleans           bool
//   text               QString (also every value the adapter keeps in the server's own text form)
//   bytes              QByteArray
//   date-times         QDateTime, QDate or QTime
// CellCap may have replaced a long value by a text that says so.
using DbCell = QVariant;
// A row: one cell per result column, in column order.
using DbCellRow = QVariantList;
using DbCellRows = QList<DbCellRow>;

}  // namespace virel
