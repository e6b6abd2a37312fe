/*
 * Reads the server's catalogue: schemas, tables, columns, table properties and a CREATE TABLE
 * text. The public methods pass the shared state to coroutines that check the given names, bind
 * them to a catalogue statement, await runCatalogue and turn the rows into results. Cells are
 * taken by position, so the column order of the statements in pg_catalogue_sql and the indexes
 * used here must change together. readColumns serves the column list and the CREATE TABLE text,
 * and through the latter the table's properties.
 */
#include "app/core/sql/sql_guard.h"
#include "app/data/adapters/postgres/pg_catalogue_sql.h"
#include "app/data/adapters/postgres/pg_row_statements.h"
#include "app/data/adapters/postgres/postgres_adapter.h"
#include "app/data/adapters/postgres/postgres_adapter_state.h"

#include <exception>

namespace virel {

using State = PostgresAdapter::State;

namespace {

// Both names must pass, or nothing is sent. The callers are coroutines, so the ArgumentError is
// kept in the task and reaches the caller when it is awaited.
void requireSafe(const QString& schema, const QString& table) {
    if (!SqlGuard::isSafeIdent(schema) || !SqlGuard::isSafeIdent(table)) {
        throw ArgumentError(QStringLiteral("非法标识符"));
    }
}

// The first value of every row as text, keeping only names the program can put into SQL text itself.
QStringList safeNames(const PgStatementResult& result) {
    QStringList names;
    for (const DbCellRow& row : result.rows) {
        const QString name = row.value(0).toString();
        // A name that fails the check is left out without an error, so the list can be shorter
        // than the server's; the rest keep their order.
        if (SqlGuard::isSafeIdent(name)) names.append(name);
    }
    return names;
}

QCoro::Task<QStringList> listSchemasNow(std::shared_ptr<State> state, std::optional<QueryCancelToken> token) {
    PgStatement statement = pg_adapter::namedStatement(pg_catalogue_sql::schemas(), {});
    // With no token given, a fresh one stands in, so runCatalogue gets one in either case.
    QCoro::Task<PgStatementResult> running =
        pg_adapter::runCatalogue(state, std::move(statement), token.value_or(QueryCancelToken()));
    const PgStatementResult result = co_await std::move(running);
    co_return safeNames(result);
}

QCoro::Task<QStringList> listTablesNow(std::shared_ptr<State> state, std::optional<QueryCancelToken> token,
                                       QString schema) {
    // The schema travels as a bound value, yet it is held to the same rule as the names safeNames
    // lets through, so a listed schema is accepted here.
    if (!SqlGuard::isSafeIdent(schema)) throw ArgumentError(QStringLiteral("非法 schema 名"));
    PgStatement statement =
        pg_adapter::namedStatement(pg_catalogue_sql::tables(), {{QStringLiteral("schema"), schema}});
    QCoro::Task<PgStatementResult> running =
        pg_adapter::runCatalogue(state, std::move(statement), token.value_or(QueryCancelToken()));
    const PgStatementResult result = co_await std::move(running);
    co_return safeNames(result);
}

QCoro::Task<QList<DbColumnMeta>> listColumnsNow(std::shared_ptr<State> state, QString schema, QString table,
                                                std::optional<QueryCancelToken> cancel) {
    requireSafe(schema, table);
    QCoro::Task<QList<DbColumnMeta>> reading =
        pg_adapter::readColumns(state, schema, table, cancel.value_or(QueryCancelToken()));
    co_return co_await std::move(reading);
}

QCoro::Task<QString> createTableSqlNow(std::shared_ptr<State> state, QString schema, QString table) {
    requireSafe(schema, table);
    // Takes no token from its caller and reads under a fresh one, so a cancel of tableMeta's token
    // does not reach this read.
    QCoro::Task<QList<DbColumnMeta>> reading = pg_adapter::readColumns(state, schema, table, QueryCancelToken());
    const QList<DbColumnMeta> columns = co_await std::move(reading);
    co_return pgCreateTableText(schema, table, columns);
}

// Runs two statements in turn: the table's properties, then its columns for the CREATE TABLE text.
// Failure of the first fails the whole call; failure of the second only leaves createSql empty.
QCoro::Task<DbTableMeta> tableMetaNow(std::shared_ptr<State> state, QString schema, QString table,
                                      std::optional<QueryCancelToken> token) {
    requireSafe(schema, table);
    PgStatement statement = pg_adapter::namedStatement(
        pg_catalogue_sql::tableProperties(), {{QStringLiteral("schema"), schema}, {QStringLiteral("tbl"), table}});
    QCoro::Task<PgStatementResult> running =
        pg_adapter::runCatalogue(state, std::move(statement), token.value_or(QueryCancelToken()));
    const PgStatementResult result = co_await std::move(running);

    DbTableMeta meta;
    meta.schema = schema;
    meta.table = table;
    // No row for the table is not an error: the caller gets the two names back and the other
    // fields as DbTableMeta sets them.
    if (result.rows.isEmpty()) co_return meta;
    const DbCellRow& row = result.rows.first();
    // A size that is null or does not read as an integer counts as 0.
    const qint64 total = pg_adapter::cellInteger(row.value(1)).value_or(0);
    const qint64 data = pg_adapter::cellInteger(row.value(2)).value_or(0);
    // Since PostgreSQL 14 a table that was never analysed estimates -1 rows: that is "unknown", not a count.
    const std::optional<qint64> estimate = pg_adapter::cellInteger(row.value(0));
    // An estimate of 0 is kept as a count, while -1 becomes no value, so callers can tell an empty
    // table from an unknown one.
    meta.rows = estimate && *estimate >= 0 ? estimate : std::nullopt;
    meta.comment = pg_adapter::cellString(row.value(3));
    meta.tableType = pg_adapter::cellString(row.value(4));
    meta.engine = QStringLiteral("PostgreSQL");
    meta.dataBytes = data;
    // What is left of the total after the data: 81920 in all with 49152 of data gives 32768. The
    // floor of 0 covers a missing total, where 0 - 8192 would be negative.
    meta.indexBytes = std::max<qint64>(0, total - data);
    std::optional<QString> createSql;
    // The text is an extra, so whatever goes wrong while building it must not cost the caller the
    // properties already read.
    try {
        QCoro::Task<QString> building = createTableSqlNow(state, schema, table);
        createSql = co_await std::move(building);
    } catch (...) {
        createSql = std::nullopt;
    }
    meta.createSql = createSql;
    co_return meta;
}

}  // namespace

namespace pg_adapter {

// Does not check the names itself; the callers here run requireSafe first. The columns keep the
// order in which the statement returns them, and a result without rows gives an empty list.
QCoro::Task<QList<DbColumnMeta>> readColumns(std::shared_ptr<State> state, QString schema, QString table,
                                             QueryCancelToken token) {
    PgStatement statement = namedStatement(pg_catalogue_sql::columns(),
                                           {{QStringLiteral("schema"), schema}, {QStringLiteral("tbl"), table}});
    QCoro::Task<PgStatementResult> running = runCatalogue(state, std::move(statement), token);
    const PgStatementResult result = co_await std::move(running);
    QList<DbColumnMeta> columns;
    for (const DbCellRow& row : result.rows) {
        DbColumnMeta c;
        c.name = row.value(0).toString();
        c.type = row.value(1).toString();
        // The comparison ignores case: "yes" and "YES" both mean nullable, and any other text
        // means not nullable.
        c.nullable = row.value(2).toString().toUpper() == QLatin1String("YES");
        c.defaultValue = cellString(row.value(3));
        c.key = row.value(4).toString();
        columns.append(c);
    }
    co_return columns;
}

}  // namespace pg_adapter

QCoro::Task<QStringList> PostgresAdapter::listSchemas(std::optional<QueryCancelToken> token) {
    return listSchemasNow(state_, std::move(token));
}

QCoro::Task<QStringList> PostgresAdapter::listTables(std::optional<QueryCancelToken> token, QString schema) {
    return listTablesNow(state_, std::move(token), std::move(schema));
}

QCoro::Task<QList<DbColumnMeta>> PostgresAdapter::listColumns(QString schema, QString table,
                                                              std::optional<QueryCancelToken> cancel) {
    return listColumnsNow(state_, std::move(schema), std::move(table), std::move(cancel));
}

// The token covers the properties statement only, and both names are copied into the coroutine,
// since they are needed again after its first wait.
QCoro::Task<DbTableMeta> PostgresAdapter::tableMeta(QString schema, QString table,
                                                    std::optional<QueryCancelToken> token) {
    return tableMetaNow(state_, std::move(schema), std::move(table), std::move(token));
}

QCoro::Task<QString> PostgresAdapter::createTableSql(QString schema, QString table) {
    return createTableSqlNow(state_, std::move(schema), std::move(table));
}

}  // namespace virel
