#pragma once

#include "app/application/sessions/session_handle.h"
#include "app/core/async/query_cancel_token.h"
#include "app/core/sql/filter/sql_column_filter.h"
#include "app/data/adapters/db/db_browse_page.h"
#include "app/data/adapters/db/db_column_meta.h"
#include "app/data/adapters/db/db_table_meta.h"
#include "app/data/adapters/db/virel_query_result.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace virel {

// Which database a session's handle reaches; none for an empty or a non-database handle.
enum class DatabaseKind { none, postgres, mysql, redis };

DatabaseKind databaseKindOf(const SessionHandle& handle);

// The database screen's calls into a session's adapter, one per step of the screen, dispatched on the handle's
// kind so that the screen names no adapter. Each takes the handle by value (the adapter lives while the call
// runs, even when the session lets go of it) and the operation's token. A handle that is no database adapter
// fails with StateError "会话尚未就绪".
//
// The roots: schemas on PostgreSQL, databases on MySQL, at most 200 keys on Redis.
QCoro::Task<QStringList> databaseListRoots(SessionHandle handle, QueryCancelToken token);
// A root's base tables; none on Redis.
QCoro::Task<QStringList> databaseListTables(SessionHandle handle, QString root, QueryCancelToken token);
// PostgreSQL and MySQL only (a Redis handle fails as not ready).
QCoro::Task<QList<DbColumnMeta>> databaseListColumns(SessionHandle handle, QString root, QString table,
                                                     QueryCancelToken token);
QCoro::Task<DbTableMeta> databaseTableMeta(SessionHandle handle, QString root, QString table, QueryCancelToken token);
QCoro::Task<DbBrowsePage> databaseBrowseTable(SessionHandle handle, QStringList knownColumns, QueryCancelToken token,
                                              bool withCount, QString root, QList<SqlColumnFilter> filters, int limit,
                                              int offset, QString table);

// One Redis command behind the adapter's guard (a dangerous one only with allowDangerous, a writing one only
// with allowWrite); the capped reply. A handle that is no Redis adapter fails as not ready.
QCoro::Task<QVariant> databaseRedisCommand(SessionHandle handle, QStringList arguments, bool allowDangerous,
                                           bool allowWrite, QueryCancelToken token);
// The row writes of the data tab, on the table root.table of a PostgreSQL or MySQL session, without a token: a
// write the user confirmed runs to its end. Maps are column name to value (a null value is SQL NULL); keys
// address one row. Each returns the number of rows the server reports (MySQL counts the rows matched).
QCoro::Task<qint64> databaseUpdateRow(SessionHandle handle, QString root, QString table, QVariantMap keys,
                                      QVariantMap changes);
QCoro::Task<qint64> databaseDeleteRow(SessionHandle handle, QString root, QString table, QVariantMap keys);
QCoro::Task<qint64> databaseInsertRow(SessionHandle handle, QString root, QString table, QVariantMap values);

// One statement of the SQL tab, at most maxRows rows kept; readOnly as the adapters' query takes it.
QCoro::Task<VirelQueryResult> databaseQuery(SessionHandle handle, QString sql, QueryCancelToken token, int maxRows,
                                            bool readOnly);

// "<root>.<table>" with each name quoted whole in the session's dialect (PostgreSQL's double quotes, backticks
// otherwise). Fails with ArgumentError "非法标识符" for a name no server keeps.
QString databaseQualifiedName(DatabaseKind kind, const QString& root, const QString& table);

}  // namespace virel
