/*
 * Reads a table page by page and carries out row updates, deletes and inserts. The public methods
 * hand the shared state to coroutines that own a reference to it, so an operation still waiting
 * keeps the state alive when the adapter goes. Browsing runs its statements through runCatalogue,
 * with token and time limit; the three edits build their SQL first and meet in editNow, which
 * queues it directly on the connection.
 */
#include "app/core/sql/filter/sql_filter_builder.h"
#include "app/data/adapters/db/db_statement_race.h"
#include "app/data/adapters/postgres/pg_row_statements.h"
#include "app/data/adapters/postgres/postgres_adapter.h"
#include "app/data/adapters/postgres/postgres_adapter_state.h"

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace virel {

using State = PostgresAdapter::State;

namespace {

constexpr int kMinPage = 1;
constexpr int kMaxPage = 500;

// Parameters are taken by value so that they live in the coroutine's frame across each co_await;
// references could dangle once the caller has returned.
QCoro::Task<DbBrowsePage> browseNow(std::shared_ptr<State> state, QStringList allowedColumns,
                                    std::optional<QueryCancelToken> token, bool countWanted,
                                    QList<SqlColumnFilter> filters, int limit, int offset, QString schema,
                                    QString table) {
    // Identifiers cannot be bound as SQL parameters, so schema and table become part of the
    // statement text here.
    const QString qualified = pgQualifiedName(schema, table);
    // Out-of-range paging is corrected, not rejected: limit 0 becomes 1, limit 1000 becomes 500,
    // and offset -20 becomes 0.
    const int pageLimit = std::clamp(limit, kMinPage, kMaxPage);
    const int pageOffset = std::max(offset, 0);
    QString where;
    QVariantMap params;
    if (!filters.isEmpty()) {
        const SqlWhere condition = SqlFilterBuilder::build(allowedColumns, SqlDialect::postgres, filters);
        // The leading space matters because this is appended straight after the table name; with
        // no condition text, where stays empty and the statements cover the whole table.
        if (!condition.text.isEmpty()) where = QStringLiteral(" WHERE ") + condition.text;
        params = condition.params;
    }
    const QueryCancelToken own = token.value_or(QueryCancelToken());

    std::optional<qint64> total;
    if (countWanted) {
        // Uses the same condition as the page, so the total counts the filtered rows. It must be
        // built before lim and off join the map, as its text has no such placeholders.
        PgStatement count =
            pg_adapter::namedStatement(QStringLiteral("SELECT COUNT(*) FROM ") + qualified + where, params);
        QCoro::Task<PgStatementResult> counting = pg_adapter::runCatalogue(state, std::move(count), own);
        const PgStatementResult counted = co_await std::move(counting);
        // A cancel noticed here stops the browse before the page statement is started.
        if (own.isCancelled()) throw cancelledError();
        // The total stays null if the cell cannot be read as an integer; an empty table gives 0,
        // which is different from null.
        if (!counted.rows.isEmpty()) total = pg_adapter::cellInteger(counted.rows.first().value(0));
    }

    // insert replaces an entry of the same name, so a filter parameter must not be called lim or
    // off. Limit 50 with offset 100 skips 100 rows and reads up to 50.
    params.insert(QStringLiteral("lim"), pageLimit);
    params.insert(QStringLiteral("off"), pageOffset);
    PgStatement page = pg_adapter::namedStatement(
        QStringLiteral("SELECT * FROM ") + qualified + where + QStringLiteral(" LIMIT @lim OFFSET @off"), params);
    page.capCells = true;
    QCoro::Task<PgStatementResult> reading = pg_adapter::runCatalogue(state, std::move(page), own);
    PgStatementResult result = co_await std::move(reading);
    if (own.isCancelled()) throw cancelledError();

    DbBrowsePage out;
    out.columns = std::move(result.columns);
    out.rows = std::move(result.rows);
    // The corrected values are reported, so a caller that asked for 1000 rows sees the limit of
    // 500 that was applied.
    out.offset = pageOffset;
    out.limit = pageLimit;
    // Covers the page statement alone; the time spent counting is not in it.
    out.elapsedMs = result.elapsedMs;
    out.total = total;
    co_return out;
}

// Row edits take no token and no time limit: a write the user confirmed runs to its end.
QCoro::Task<qint64> editNow(std::shared_ptr<State> state, PgNamedStatement edit) {
    PgStatement statement = pg_adapter::namedStatement(edit.sql, edit.params);
    // The local reference keeps this connection object alive until the result arrives, even if the
    // slot lets go of it meanwhile.
    const std::shared_ptr<PostgresConnection> connection = state->slot->require();
    QFuture<PgStatementResult> running = connection->execute(std::move(statement));
    const PgStatementResult result = co_await running;
    // The count is passed on without judgement: an edit that affects 0 rows, or several, raises no
    // error here.
    co_return result.affectedRows;
}

QCoro::Task<qint64> updateNow(std::shared_ptr<State> state, QVariantMap keys, QString schema, QString table,
                              QVariantMap changes) {
    PgNamedStatement edit = pgUpdateRowStatement(keys, schema, table, changes);
    QCoro::Task<qint64> running = editNow(state, std::move(edit));
    co_return co_await std::move(running);
}

QCoro::Task<qint64> deleteNow(std::shared_ptr<State> state, QVariantMap keys, QString schema, QString table) {
    PgNamedStatement edit = pgDeleteRowStatement(keys, schema, table);
    QCoro::Task<qint64> running = editNow(state, std::move(edit));
    co_return co_await std::move(running);
}

QCoro::Task<qint64> insertNow(std::shared_ptr<State> state, QString schema, QString table, QVariantMap values) {
    PgNamedStatement edit = pgInsertRowStatement(schema, table, values);
    QCoro::Task<qint64> running = editNow(state, std::move(edit));
    co_return co_await std::move(running);
}

}  // namespace

QCoro::Task<DbBrowsePage> PostgresAdapter::browseTable(QStringList allowedColumns,
                                                       std::optional<QueryCancelToken> token, bool countWanted,
                                                       QList<SqlColumnFilter> filters, int limit, int offset,
                                                       QString schema, QString table) {
    return browseNow(state_, std::move(allowedColumns), std::move(token), countWanted, std::move(filters), limit,
                     offset, std::move(schema), std::move(table));
}

QCoro::Task<qint64> PostgresAdapter::updateRow(QVariantMap keys, QString schema, QString table, QVariantMap changes) {
    return updateNow(state_, std::move(keys), std::move(schema), std::move(table), std::move(changes));
}

QCoro::Task<qint64> PostgresAdapter::deleteRow(QVariantMap keys, QString schema, QString table) {
    return deleteNow(state_, std::move(keys), std::move(schema), std::move(table));
}

QCoro::Task<qint64> PostgresAdapter::insertRow(QString schema, QString table, QVariantMap values) {
    return insertNow(state_, std::move(schema), std::move(table), std::move(values));
}

}  // namespace virel
