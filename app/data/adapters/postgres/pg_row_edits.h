#pragma once

#include "app/data/adapters/postgres/postgres_adapter_state.h"

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <memory>

namespace virel {

// The single-row edits of the data tab (see PostgresAdapter and pg_row_statements.h). They take no token and
// no time limit: a write the user confirmed runs to its end. Each returns the number of rows changed.
QCoro::Task<qint64> pgUpdateRow(std::shared_ptr<PostgresAdapterState> state, QVariantMap keys, QString schema,
                                QString table, QVariantMap changes);
QCoro::Task<qint64> pgDeleteRow(std::shared_ptr<PostgresAdapterState> state, QVariantMap keys, QString schema,
                                QString table);
QCoro::Task<qint64> pgInsertRow(std::shared_ptr<PostgresAdapterState> state, QString schema, QString table,
                                QVariantMap values);

}  // namespace virel
