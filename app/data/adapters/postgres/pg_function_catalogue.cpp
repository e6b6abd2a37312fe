/*
 * Loads the names of the server's functions, split into volatile ones and others, and hands them
 * to the connection as one immutable set. If the query fails, the connection's set is cleared so
 * that no older one stays in use, and the failure is logged and not passed on to the awaiting
 * caller. pgMayChangeFunctions tells from the words of an SQL text whether it might put such a set
 * out of date.
 */
#include "app/data/adapters/postgres/pg_function_catalogue.h"

#include "app/core/logging/virel_logger.h"
#include "app/core/sql/sql_lexer.h"
#include "app/data/adapters/db/db_statement_race.h"
#include "app/data/adapters/postgres/pg_named_statement.h"

#include <qcoro/qcorofuture.h>

#include <exception>

namespace virel {
namespace {

// One row per name: whether any function of that name, in any schema and with any arguments, is volatile.
const QString kFunctionNames = QStringLiteral(
    "SELECT lower(proname), CASE WHEN bool_or(provolatile = 'v') THEN 'v' ELSE 'n' END FROM pg_catalog.pg_proc "
    "GROUP BY 1");

}  // namespace

QCoro::Task<void> pgReadFunctionCatalogue(std::shared_ptr<PostgresConnection> connection, PostgresLimits limits) {
    PgStatement statement = pgNamedStatement(kFunctionNames, {});
    statement.timeout = limits.statementTimeout;
    statement.timeoutMessage = catalogueTimeoutMessage();
    QFuture<PgStatementResult> running = connection->execute(std::move(statement));
    std::exception_ptr failure;
    PgStatementResult result;
    try {
        // There is no token to race against, so the catalogue limit alone bounds this wait.
        QCoro::Task<PgStatementResult> raced =
            raceStatement(running, std::nullopt, limits.catalogueLimit, catalogueTimeoutMessage());
        result = co_await std::move(raced);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        connection->setFunctions(nullptr);
        logWarn(QStringLiteral("PostgreSQL function catalogue not read, read-only mode refuses every call: ") +
                errorText(failure));
        co_return;
    }
    // If f(int) is immutable and f(text) volatile, the query gives the single row f, v, and the
    // name f lands in volatileNames alone.
    QStringList volatileNames, otherNames;
    for (const DbCellRow& row : result.rows) {
        const QString name = row.value(0).toString();
        (row.value(1).toString() == QLatin1String("v") ? volatileNames : otherNames).append(name);
    }
    connection->setFunctions(
        std::make_shared<const SqlVolatileFunctions>(SqlVolatileFunctions::fromNames(volatileNames, otherNames)));
}

// Looks at each token and not just the first, so a CREATE behind another statement is found. It
// leans towards true: CREATE TABLE counts as well.
bool pgMayChangeFunctions(const QString& sql) {
    for (const SqlToken& t : lexSql(sql, SqlReading::standard(SqlDialect::postgres))) {
        if (t.isWord(sql, u"create") || t.isWord(sql, u"drop") || t.isWord(sql, u"alter")) return true;
    }
    return false;
}

}  // namespace virel
