/*
 * Runs one statement under the adapter's limits and waits for its result. The time-out, its
 * message and the stop flag are overwritten here, so a caller's own values for them have no
 * effect.
 */
#include "app/data/adapters/postgres/pg_catalogue_run.h"

#include "app/data/adapters/db/cancel_flag.h"
#include "app/data/adapters/db/db_statement_race.h"

namespace virel {

QCoro::Task<PgStatementResult> pgRunCatalogue(std::shared_ptr<PostgresAdapterState> state, PgStatement statement,
                                              QueryCancelToken token) {
    statement.timeout = state->limits.statementTimeout;
    statement.timeoutMessage = catalogueTimeoutMessage();
    statement.stopRows = cancelFlag(token);
    // This copy keeps the connection object alive until the race is over, even if the slot changes
    // meanwhile.
    const std::shared_ptr<PostgresConnection> connection = state->slot->require();
    QFuture<PgStatementResult> running = connection->execute(std::move(statement));
    QCoro::Task<PgStatementResult> raced =
        raceStatement(running, token, state->limits.catalogueLimit, catalogueTimeoutMessage());
    co_return co_await std::move(raced);
}

}  // namespace virel
