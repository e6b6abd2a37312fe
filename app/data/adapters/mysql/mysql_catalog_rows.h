#pragma once

#include "app/data/adapters/db/db_column_meta.h"
#include "app/data/adapters/db/db_table_meta.h"
#include "app/data/adapters/db/virel_query_result.h"

#include <QList>
#include <QString>

#include <optional>

namespace virel {

// Reading the catalogue's rows by column name. Names are matched ignoring letter case: MySQL 8 labels
// information_schema columns in upper case (TABLE_NAME, COLUMN_NAME, ...) however the statement wrote them,
// MariaDB as written.

// The index of the column, or -1.
qsizetype mysqlColumnIndex(const QStringList& columns, QStringView name);

// One DbColumnMeta per row of column_name, data_type, is_nullable, column_key, column_default, extra, column_type.
QList<DbColumnMeta> mysqlColumnMetas(const VirelQueryResult& result);

// The table's properties from its row of engine, table_type, table_collation, table_comment, table_rows,
// data_length, index_length, create_time, update_time and utc_offset; only schema and table without a row.
// create_time and update_time are the wall-clock fields of the session's time zone, utc_offset that zone's
// distance from UTC in seconds (missing: 0); both times come out in UTC. createSql stays null here. Integers and
// date-times that cannot be read are null.
DbTableMeta mysqlTableMeta(const QString& database, const QString& table, const VirelQueryResult& result);

// The first row's value of the named column read as an integer, or null.
std::optional<qint64> mysqlIntegerField(const VirelQueryResult& result, QStringView column);

}  // namespace virel
