#pragma once

#include "app/core/async/query_cancel_token.h"
#include "app/data/adapters/db/db_column_meta.h"
#include "app/data/adapters/db/db_table_meta.h"
#include "app/data/adapters/postgres/postgres_adapter_state.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>

namespace virel {

// The catalogue reads of the PostgreSQL adapter (see PostgresAdapter). Names that are not safe identifiers are
// refused before anything is sent, and left out of listings.
QCoro::Task<QStringList> pgListSchemas(std::shared_ptr<PostgresAdapterState> state, QueryCancelToken token);
QCoro::Task<QStringList> pgListTables(std::shared_ptr<PostgresAdapterState> state, QueryCancelToken token,
                                      QString schema);
QCoro::Task<QList<DbColumnMeta>> pgListColumns(std::shared_ptr<PostgresAdapterState> state, QString schema,
                                               QString table, QueryCancelToken token);
QCoro::Task<DbTableMeta> pgTableMeta(std::shared_ptr<PostgresAdapterState> state, QString schema, QString table,
                                     QueryCancelToken token);
QCoro::Task<QString> pgCreateTableSql(std::shared_ptr<PostgresAdapterState> state, QString schema, QString table);

}  // namespace virel
