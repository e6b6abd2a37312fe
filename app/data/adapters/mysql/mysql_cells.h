#pragma once

#include "app/core/results/cell_cap.h"
#include "app/data/adapters/db/db_cell_builder.h"

#include <QByteArray>

#include <mysql.h>

namespace virel {

// How MySQL values become cells, the same for the text protocol (the user's statements) and the binary one (the
// adapter's prepared statements):
//   integer types and YEAR    qlonglong (qulonglong for an unsigned value above the signed range)
//   BIT                       its bits as an integer
//   FLOAT, DOUBLE             double
//   DATE                      QDate
//   DATETIME, TIMESTAMP       QDateTime with the server's wall-clock fields, when the column keeps at most
//                             milliseconds (a spec of UTC, so that no daylight-saving gap of the local zone
//                             shifts a value); columns with finer fractions stay text, so that a value read and
//                             sent back as a key still matches
//   TIME, DECIMAL, zero and   text, as the server writes it
//   other unreadable dates
//   binary strings and BLOBs  QByteArray (the binary character set, number 63)
//   everything else           QString, from UTF-8
enum class MysqlCellKind { integer, bits, floating, date, dateTime, temporalText, text, bytes };

MysqlCellKind mysqlCellKind(const MYSQL_FIELD& field);

// A value of the text protocol; data null is SQL NULL.
DbCell mysqlTextCell(const MYSQL_FIELD& field, MysqlCellKind kind, const char* data, unsigned long length);

// A text (from UTF-8) or bytes cell, built in place: the cells of a large result are made by the ten thousand.
DbCell mysqlStringCell(const char* data, unsigned long length);
DbCell mysqlBytesCell(const char* data, unsigned long length);

// Values of the binary protocol, after the fetch converted them to the buffer types of mysqlResultBufferType.
DbCell mysqlIntegerCell(long long value, bool isUnsigned);
DbCell mysqlTimeCell(const MYSQL_FIELD& field, MysqlCellKind kind, const MYSQL_TIME& t);
DbCell mysqlBitsCell(const char* data, unsigned long length);
// The same values given to a null cell in place.
void mysqlSetIntegerCell(DbCell& cell, long long value, bool isUnsigned);
void mysqlSetTimeCell(DbCell& cell, const MYSQL_FIELD& field, MysqlCellKind kind, const MYSQL_TIME& t);

// Whether a value of this kind is a text whose cell DbTextBlock can make: one short enough to need no cap and
// not empty (the empty text keeps the cell textFromUtf8 makes of it).
inline bool mysqlCellSharesText(MysqlCellKind kind, unsigned long length) {
    return (kind == MysqlCellKind::text || kind == MysqlCellKind::temporalText) && length > 0 &&
           length <= static_cast<unsigned long>(CellCap::maxChars);
}

// Whether a value of this kind and length in bytes could be changed by CellCap. A UTF-8 text has no more
// characters than bytes, so a short value skips the check (and the text form the general check would make of a
// number or a date). A value of a number or date column that does not read as one arrives as text, whatever
// its length: every kind but bytes and bits is checked by its length as a text.
inline bool mysqlCellNeedsCap(MysqlCellKind kind, unsigned long length) {
    if (kind == MysqlCellKind::bits) return false;
    if (kind == MysqlCellKind::bytes) return length > static_cast<unsigned long>(CellCap::maxBytes);
    return length > static_cast<unsigned long>(CellCap::maxChars);
}

// The buffer type a prepared statement's result column is fetched into.
enum_field_types mysqlResultBufferType(const MYSQL_FIELD& field, MysqlCellKind kind);

}  // namespace virel
