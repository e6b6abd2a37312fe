/*
 * Answers questions about schemas, tables and columns by running the texts of pg_catalogue_sql
 * through pgRunCatalogue and turning the rows into name lists and meta objects. Cells are taken by
 * position, so the column order of a SELECT and the indexes used here must change together. Names
 * passed in are checked before a statement is built. The column list and the CREATE TABLE text
 * both rest on readColumns, and pgTableMeta adds that text to the sizes it reads itself.
 */
#include "app/data/adapters/postgres/pg_catalogue.h"

#include "app/core/sql/sql_guard.h"
#include "app/data/adapters/postgres/pg_catalogue_run.h"
#include "app/data/adapters/postgres/pg_catalogue_sql.h"
#include "app/data/adapters/postgres/pg_named_statement.h"
#include "app/data/adapters/postgres/pg_row_statements.h"
#include "app/data/adapters/postgres/pg_values.h"

#include <algorithm>

namespace virel {
namespace {

// Throws ArgumentError if either name cannot be quoted. The callers are coroutines, so the error
// reaches whoever awaits the task instead of leaving the call itself.
void requireSafe(const QString& schema, const QString& table) {
    if (!SqlGuard::isQuotableName(schema) || !SqlGuard::isQuotableName(table)) {
        throw ArgumentError(QStringLiteral("非法标识符"));
    }
}

// The first value of every row as text. Every name the server keeps can be quoted whole, so all are listed: a
// schema or table named "shop-prod" or "订单" is as much the user's as any other.
QStringList catalogueNames(const PgStatementResult& result) {
    QStringList names;
    for (const DbCellRow& row : result.rows) {
        const QString name = row.value(0).toString();
        if (SqlGuard::isQuotableName(name)) names.append(name);
    }
    return names;
}

// Does not check the names: both callers run requireSafe first, and a new caller must too. A table
// that does not exist gives an empty list and no error, because the query then simply matches no
// row.
QCoro::Task<QList<DbColumnMeta>> readColumns(std::shared_ptr<PostgresAdapterState> state, QString schema, QString table,
                                             QueryCancelToken token) {
    PgStatement statement = pgNamedStatement(pg_catalogue_sql::columns(),
                                             {{QStringLiteral("schema"), schema}, {QStringLiteral("tbl"), table}});
    QCoro::Task<PgStatementResult> running = pgRunCatalogue(state, std::move(statement), token);
    const PgStatementResult result = co_await std::move(running);
    QList<DbColumnMeta> columns;
    for (const DbCellRow& row : result.rows) {
        DbColumnMeta c;
        c.name = row.value(0).toString();
        c.type = row.value(1).toString();
        // The information_schema views give their flags as the words YES and NO, not as booleans.
        c.nullable = row.value(2).toString().toUpper() == QLatin1String("YES");
        c.defaultValue = pgCellText(row.value(3));
        // Either PRI or an empty text, as the CASE in the query decides.
        c.key = row.value(4).toString();
        if (row.value(5).toString().toUpper() == QLatin1String("YES")) c.extra = QStringLiteral("identity");
        columns.append(c);
    }
    co_return columns;
}

}  // namespace

QCoro::Task<QStringList> pgListSchemas(std::shared_ptr<PostgresAdapterState> state, QueryCancelToken token) {
    PgStatement statement = pgNamedStatement(pg_catalogue_sql::schemas(), {});
    QCoro::Task<PgStatementResult> running = pgRunCatalogue(state, std::move(statement), token);
    const PgStatementResult result = co_await std::move(running);
    co_return catalogueNames(result);
}

QCoro::Task<QStringList> pgListTables(std::shared_ptr<PostgresAdapterState> state, QueryCancelToken token,
                                      QString schema) {
    if (!SqlGuard::isQuotableName(schema)) throw ArgumentError(QStringLiteral("非法 schema 名"));
    PgStatement statement = pgNamedStatement(pg_catalogue_sql::tables(), {{QStringLiteral("schema"), schema}});
    QCoro::Task<PgStatementResult> running = pgRunCatalogue(state, std::move(statement), token);
    const PgStatementResult result = co_await std::move(running);
    co_return catalogueNames(result);
}

QCoro::Task<QList<DbColumnMeta>> pgListColumns(std::shared_ptr<PostgresAdapterState> state, QString schema,
                                               QString table, QueryCancelToken token) {
    requireSafe(schema, table);
    QCoro::Task<QList<DbColumnMeta>> reading = readColumns(state, schema, table, token);
    co_return co_await std::move(reading);
}

// Runs without a cancel token, so only the time limits set in pgRunCatalogue can end it early. A
// missing table is not caught here: pgCreateTableText then receives an empty column list.
QCoro::Task<QString> pgCreateTableSql(std::shared_ptr<PostgresAdapterState> state, QString schema, QString table) {
    requireSafe(schema, table);
    QCoro::Task<QList<DbColumnMeta>> reading = readColumns(state, schema, table, QueryCancelToken::none());
    const QList<DbColumnMeta> columns = co_await std::move(reading);
    co_return pgCreateTableText(schema, table, columns);
}

QCoro::Task<DbTableMeta> pgTableMeta(std::shared_ptr<PostgresAdapterState> state, QString schema, QString table,
                                     QueryCancelToken token) {
    requireSafe(schema, table);
    PgStatement statement = pgNamedStatement(pg_catalogue_sql::tableProperties(),
                                             {{QStringLiteral("schema"), schema}, {QStringLiteral("tbl"), table}});
    QCoro::Task<PgStatementResult> running = pgRunCatalogue(state, std::move(statement), token);
    const PgStatementResult result = co_await std::move(running);

    DbTableMeta meta;
    meta.schema = schema;
    meta.table = table;
    // No row means that no ordinary or partitioned table has this name; a view, for example, ends
    // up here. The answer then holds just the two names, and no CREATE text is attempted.
    if (result.rows.isEmpty()) co_return meta;
    const DbCellRow& row = result.rows.first();
    const qint64 total = pgCellInteger(row.value(1)).value_or(0);
    const qint64 data = pgCellInteger(row.value(2)).value_or(0);
    // Since PostgreSQL 14 a table that was never analysed estimates -1 rows: that is "unknown", not a count.
    const std::optional<qint64> estimate = pgCellInteger(row.value(0));
    // An estimate of 0 is kept as a count, while -1 or a cell without a number leaves rows unset.
    meta.rows = estimate && *estimate >= 0 ? estimate : std::nullopt;
    meta.comment = pgCellText(row.value(3));
    meta.tableType = pgCellText(row.value(4));
    meta.engine = QStringLiteral("PostgreSQL");
    meta.dataBytes = data;
    // A total of 24576 and data of 8192 give 16384. A size that could not be read counts as 0, so
    // a missing total would make the difference negative without the lower bound.
    meta.indexBytes = std::max<qint64>(0, total - data);
    std::optional<QString> createSql;
    // The CREATE text is an extra: whatever makes its read fail, the sizes and the comment already
    // read are still returned, with createSql unset. Cancelling the token does not stop this
    // second read.
    try {
        QCoro::Task<QString> building = pgCreateTableSql(state, schema, table);
        createSql = co_await std::move(building);
    } catch (...) {
        createSql = std::nullopt;
    }
    meta.createSql = createSql;
    co_return meta;
}

}  // namespace virel
