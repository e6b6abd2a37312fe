/*
 * Reads one page of a table, and before it the row count if one is wanted, both through
 * pgRunCatalogue. The filters are built once into a WHERE clause and its parameters, which both
 * statements share, so the total counts the same selection the pages walk through. The statements
 * run one after the other with no transaction opened around them, so rows changed in between can
 * make total and page disagree.
 */
#include "app/data/adapters/postgres/pg_browse.h"

#include "app/core/sql/filter/sql_filter_builder.h"
#include "app/data/adapters/postgres/pg_catalogue_run.h"
#include "app/data/adapters/postgres/pg_named_statement.h"
#include "app/data/adapters/postgres/pg_row_statements.h"
#include "app/data/adapters/postgres/pg_values.h"

#include <algorithm>

namespace virel {
namespace {

constexpr int kMinPage = 1;
constexpr int kMaxPage = 500;

}  // namespace

QCoro::Task<DbBrowsePage> pgBrowseTable(std::shared_ptr<PostgresAdapterState> state, QStringList allowedColumns,
                                        QueryCancelToken token, bool countWanted, QList<SqlColumnFilter> filters,
                                        int limit, int offset, QString schema, QString table) {
    const QString qualified = pgQualifiedName(schema, table);
    // A limit of 0 becomes 1 and one of 5000 becomes 500. The page returned carries these adjusted
    // numbers, so paging must go by them and not by the ones asked for.
    const int pageLimit = std::clamp(limit, kMinPage, kMaxPage);
    const int pageOffset = std::max(offset, 0);
    QString where;
    QVariantMap params;
    if (!filters.isEmpty()) {
        const SqlWhere condition = SqlFilterBuilder::build(allowedColumns, SqlDialect::postgres, filters);
        if (!condition.text.isEmpty()) where = QStringLiteral(" WHERE ") + condition.text;
        params = condition.params;
    }

    // Stays unset when no count is wanted, which keeps "not counted" apart from a count of 0.
    std::optional<qint64> total;
    if (countWanted) {
        PgStatement count = pgNamedStatement(QStringLiteral("SELECT COUNT(*) FROM ") + qualified + where, params);
        QCoro::Task<PgStatementResult> counting = pgRunCatalogue(state, std::move(count), token);
        const PgStatementResult counted = co_await std::move(counting);
        // A cancel can arrive after the statement has finished, so the token is asked again once
        // the wait is over.
        if (token.isCancelled()) throw cancelledError();
        if (!counted.rows.isEmpty()) total = pgCellInteger(counted.rows.first().value(0));
    }

    // Read one row at a time, as a query is: the connection's thread converts each row while the server is still
    // sending the next, where a whole result had been converted only after its last row arrived.
    PgStatement page;
    if (params.isEmpty()) {
        // No filter: the two numbers are the only parameters, and the text needs no translation.
        page.sql = (QStringLiteral("SELECT * FROM ") + qualified + QStringLiteral(" LIMIT $1 OFFSET $2")).toUtf8();
        page.params = {QByteArray::number(pageLimit), QByteArray::number(pageOffset)};
    } else {
        // These share one map with the filter's parameters, and insert replaces an existing key:
        // no filter parameter may be named lim or off.
        params.insert(QStringLiteral("lim"), pageLimit);
        params.insert(QStringLiteral("off"), pageOffset);
        page = pgNamedStatement(
            QStringLiteral("SELECT * FROM ") + qualified + where + QStringLiteral(" LIMIT @lim OFFSET @off"), params);
    }
    page.capCells = true;
    page.maxRows = pageLimit;
    QCoro::Task<PgStatementResult> reading = pgRunCatalogue(state, std::move(page), token);
    PgStatementResult result = co_await std::move(reading);
    if (token.isCancelled()) throw cancelledError();

    DbBrowsePage out;
    out.columns = std::move(result.columns);
    out.rows = std::move(result.rows);
    out.offset = pageOffset;
    out.limit = pageLimit;
    out.elapsedMs = result.elapsedMs;
    out.total = total;
    co_return out;
}

}  // namespace virel
