/*
 * Carries out the data tab's row edits: pg_row_statements builds the named statement, and runEdit
 * binds its values, runs it on the slot's connection and returns the affected row count.
 */
#include "app/data/adapters/postgres/pg_row_edits.h"

#include "app/data/adapters/postgres/pg_named_statement.h"
#include "app/data/adapters/postgres/pg_row_statements.h"

#include <qcoro/qcorofuture.h>

namespace virel {
namespace {

QCoro::Task<qint64> runEdit(std::shared_ptr<PostgresAdapterState> state, PgNamedStatement edit) {
    // Bound before the connection is asked for, so a value with a NUL character fails without
    // touching the slot.
    PgStatement statement = pgNamedStatement(edit.sql, edit.params);
    // This local reference keeps the connection object alive while the statement runs, even if the
    // slot lets go of it meanwhile.
    const std::shared_ptr<PostgresConnection> connection = state->slot->require();
    QFuture<PgStatementResult> running = connection->execute(std::move(statement));
    const PgStatementResult result = co_await running;
    co_return result.affectedRows;
}

}  // namespace

QCoro::Task<qint64> pgUpdateRow(std::shared_ptr<PostgresAdapterState> state, QVariantMap keys, QString schema,
                                QString table, QVariantMap changes) {
    // Empty keys or changes and illegal names throw here, before anything is sent. A result of 0
    // means that no row matched the keys.
    PgNamedStatement edit = pgUpdateRowStatement(keys, schema, table, changes);
    QCoro::Task<qint64> running = runEdit(state, std::move(edit));
    co_return co_await std::move(running);
}

QCoro::Task<qint64> pgDeleteRow(std::shared_ptr<PostgresAdapterState> state, QVariantMap keys, QString schema,
                                QString table) {
    PgNamedStatement edit = pgDeleteRowStatement(keys, schema, table);
    QCoro::Task<qint64> running = runEdit(state, std::move(edit));
    co_return co_await std::move(running);
}

QCoro::Task<qint64> pgInsertRow(std::shared_ptr<PostgresAdapterState> state, QString schema, QString table,
                                QVariantMap values) {
    PgNamedStatement edit = pgInsertRowStatement(schema, table, values);
    QCoro::Task<qint64> running = runEdit(state, std::move(edit));
    co_return co_await std::move(running);
}

}  // namespace virel
