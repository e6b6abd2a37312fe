#pragma once

#include "app/data/adapters/db/db_cell.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <libpq-fe.h>

#include <optional>

namespace virel {

// A value of a text-format result as a cell (see db_cell.h): booleans, integers (int2, int4, int8, oid) and
// floats (float4, float8, with NaN and the infinities) as such, bytea as its bytes, NULL as a null cell, and
// everything else as the server's own text. numeric stays text, since a double would round it; dates and times
// stay text too, since the server's microseconds, time zones, "infinity" and years before 1 do not survive a
// QDateTime, and a row edit keyed on such a value must send back exactly what the server gave.
DbCell pgCell(Oid type, const char* value, int length, bool isNull);
// Whether pgCell keeps a value of the type as its text.
bool pgCellIsText(Oid type);

// A parameter as a text value of unknown type, for the server to read as the type the statement gives it; a
// null or invalid value is NULL. Bytes go in bytea's hex form, floats with enough digits to come back the same.
std::optional<QByteArray> pgParamText(const QVariant& value);

// A cell read as an integer (an integer cell, or a text that reads as one); null otherwise.
std::optional<qint64> pgCellInteger(const DbCell& cell);
// A cell's text; null for a null cell.
std::optional<QString> pgCellText(const DbCell& cell);

}  // namespace virel
