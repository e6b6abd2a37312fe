/*
 * Runs the life of one PostgreSQL connection and the user's own queries on it. The public
 * operations hand state_ to a coroutine or helper, and the coroutines here reach the connection
 * through the slot in that state. Connect, close and the destructor begin a new epoch there, so a
 * connection that finishes opening under an older epoch is turned away and closed. A query is
 * checked and bounded before it is sent, then raced against its token and a time limit; interrupt
 * drops the connection and tries the same endpoint again.
 */
#include "app/data/adapters/postgres/postgres_adapter.h"

#include "app/core/sql/sql_guard.h"
#include "app/data/adapters/db/cancel_flag.h"
#include "app/data/adapters/db/db_statement_race.h"
#include "app/data/adapters/db/read_only_refusal.h"
#include "app/data/adapters/db/sql_text_limit.h"
#include "app/data/adapters/postgres/pg_browse.h"
#include "app/data/adapters/postgres/pg_catalogue.h"
#include "app/data/adapters/postgres/pg_catalogue_sql.h"
#include "app/data/adapters/postgres/pg_function_catalogue.h"
#include "app/data/adapters/postgres/pg_named_statement.h"
#include "app/data/adapters/postgres/pg_open.h"
#include "app/data/adapters/postgres/pg_row_edits.h"
#include "app/data/adapters/postgres/postgres_adapter_state.h"

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace virel {
namespace {

using State = PostgresAdapterState;

QCoro::Task<void> connectNow(std::shared_ptr<State> state, DbEndpoint endpoint) {
    // Stored before the attempt, so that a later interrupt can reopen this endpoint even when this
    // connect fails.
    state->endpoint = endpoint;
    if (std::shared_ptr<PostgresConnection> previous = state->slot->beginEpoch()) previous->close();
    // Read before the first co_await, in the same run as beginEpoch: taken later, the number could
    // belong to another connect, and install would accept a connection nobody wants.
    const quint64 epoch = state->slot->epoch();
    QCoro::Task<std::shared_ptr<PostgresConnection>> opening = pgOpenEndpoint(endpoint, state->limits);
    std::shared_ptr<PostgresConnection> connection = co_await std::move(opening);
    if (!state->slot->install(connection, epoch)) {
        // A close or another connect came first: this one is not wanted any more.
        connection->close();
        throw cancelledError();
    }
}

QCoro::Task<VirelQueryResult> queryNow(std::shared_ptr<State> state, QString sql, QueryCancelToken token, int rowLimit,
                                       bool readOnly) {
    // Limits out of range are pulled in, not refused: 0 becomes 1 and 9000 becomes 5000.
    const int limit = std::clamp(rowLimit, SqlGuard::minSelectLimit, SqlGuard::maxSelectLimit);
    checkSqlTextLength(sql);
    // libpq takes the text as a C string: a NUL would end it there, and the server would run less than the
    // guard judged.
    if (sql.contains(QChar(0))) throw ArgumentError(QStringLiteral("SQL 含有 NUL 字符，已拒绝执行"));
    // The read-only verdict below judges this text with its limit applied, the very one that is
    // sent, and not the caller's.
    const QString text = SqlGuard::enforceSelectLimit(sql, limit, SqlDialect::postgres);
    const std::shared_ptr<PostgresConnection> connection = state->slot->require();
    if (readOnly) {
        // The function catalogue can be null; the guard then works with an empty set.
        const std::shared_ptr<const SqlVolatileFunctions> functions = connection->functions();
        requireReadOnlyVerdict(
            SqlGuard::readOnlyVerdict(text, SqlDialect::postgres, functions ? *functions : SqlVolatileFunctions()));
    }

    PgStatement statement;
    statement.sql = text.toUtf8();
    statement.userText = true;
    // Needed beside the limit in the text, which covers only a single SELECT: for other texts,
    // such as several statements in one, the session itself drops the rows past the cap.
    statement.maxRows = limit;
    statement.capCells = true;
    // Two limits share one message: this one makes the session ask the server to cancel, while
    // queryLimit goes to the race below, for the wait on this side.
    statement.timeout = state->limits.statementTimeout;
    statement.timeoutMessage = queryTimeoutMessage();
    // Lets the connection's thread stop converting rows once the caller has cancelled; the race by
    // itself ends only the wait.
    statement.stopRows = cancelFlag(token);
    statement.readOnly = readOnly;

    QFuture<PgStatementResult> running = connection->execute(std::move(statement));
    std::exception_ptr failure;
    PgStatementResult result;
    // The exception is kept for later because C++ forbids co_await inside a handler, and the
    // function catalogue may have to be read again before the error goes out.
    try {
        QCoro::Task<PgStatementResult> raced =
            QueryCancelToken::race(token, running, state->limits.queryLimit, queryTimeoutMessage());
        result = co_await std::move(raced);
    } catch (...) {
        failure = std::current_exception();
    }
    // A text that may have made or dropped functions (and ran, at least in part): read-only mode judges the
    // next calls by the catalogue as it is now. Not after a cancel or a time-out, where the catalogue query
    // would wait behind the statement still running.
    bool serverAnswered = !failure;
    if (failure) {
        try {
            // Rethrown only to sort it by type. A PostgresError counts as an answer, since part of
            // the text may have taken effect; the time-out's VirelException falls to the second
            // handler and leaves the flag false.
            std::rethrow_exception(failure);
        } catch (const PostgresError&) {
            serverAnswered = true;
        } catch (...) {
        }
    }
    // A read-only text is rolled back and cannot change the catalogue, so it is left out, as is a
    // session that is no longer open to be asked.
    if (!readOnly && serverAnswered && !token.isCancelled() && pgMayChangeFunctions(text) && connection->isOpen()) {
        QCoro::Task<void> reread = pgReadFunctionCatalogue(connection, state->limits);
        co_await std::move(reread);
    }
    if (failure) std::rethrow_exception(failure);
    // A cancel can land while the catalogue is being read again, with the result already in hand:
    // the result is then dropped and the caller sees the cancellation.
    if (token.isCancelled()) throw cancelledError();
    co_return VirelQueryResult{std::move(result.columns), std::move(result.rows), result.affectedRows,
                               result.elapsedMs};
}

QCoro::Task<void> interruptNow(std::shared_ptr<State> state) {
    // Taken out of the slot before the close, so operations started from here on find no
    // connection rather than one that is shutting down.
    if (std::shared_ptr<PostgresConnection> taken = state->slot->take()) taken->close();
    if (!state->endpoint) co_return;
    // The endpoint and limits are copied: a connect made meanwhile overwrites the state's
    // endpoint, and this reopening keeps the one it began with.
    std::function<QCoro::Task<std::shared_ptr<PostgresConnection>>()> reopen =
        [endpoint = *state->endpoint, limits = state->limits] { return pgOpenEndpoint(endpoint, limits); };
    std::function<void(std::shared_ptr<PostgresConnection>)> discard = [](std::shared_ptr<PostgresConnection> c) {
        c->close();
    };
    QCoro::Task<void> reconnect =
        reconnectAfterInterrupt<PostgresConnection>(state->slot, std::move(reopen), std::move(discard),
                                                    QStringLiteral("PostgreSQL reconnect after interrupt failed: "));
    co_await std::move(reconnect);
}

QCoro::Task<bool> pingNow(std::shared_ptr<State> state, bool light) {
    // Has to come first: during a reconnect the slot holds no connection, and the next check would
    // report a broken session.
    if (state->slot->isReconnecting()) co_return true;
    const std::shared_ptr<PostgresConnection> connection = state->slot->current();
    if (!connection || !connection->isOpen()) co_return false;
    if (light) co_return true;
    // A statement of the user's is running: the session is alive, and a probe queued behind it would only
    // time out and call a working session broken.
    if (connection->isBusy()) co_return true;

    const QString timedOut = QStringLiteral("ping timed out");
    PgStatement probe = pgNamedStatement(pg_catalogue_sql::ping(), {});
    probe.timeout = state->limits.pingStatementTimeout;
    probe.timeoutMessage = timedOut;
    QFuture<PgStatementResult> running = connection->execute(std::move(probe));
    try {
        QCoro::Task<PgStatementResult> raced = raceStatement(running, std::nullopt, state->limits.pingLimit, timedOut);
        co_await std::move(raced);
    } catch (...) {
        // A server error, a time-out and a connection closed under the probe all mean the same
        // here, so they become false instead of reaching the caller.
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> closeNow(std::shared_ptr<State> state) {
    // The new epoch matters even when nothing is open: a connect still on its way is then refused
    // by install and closes what it opened.
    const std::shared_ptr<PostgresConnection> connection = state->slot->beginEpoch();
    if (!connection) co_return;
    connection->close();
    QFuture<void> closed = connection->closed();
    co_await closed;
}

}  // namespace

PostgresAdapter::PostgresAdapter(PostgresLimits limits) : state_(std::make_shared<State>()) { state_->limits = limits; }

PostgresAdapter::~PostgresAdapter() {
    // Operations still on their way keep the state; the connection's thread must end all the same.
    if (std::shared_ptr<PostgresConnection> connection = state_->slot->beginEpoch()) connection->close();
}

// The strings change places on the way into DbEndpoint (host, user name, password, database). They
// share one type, so a mix-up would still compile.
QCoro::Task<void> PostgresAdapter::connect(bool allowInsecureFallback, QString database, QString host, QString password,
                                           int port, QString username) {
    return connectNow(state_, DbEndpoint{host, port, username, password, database, allowInsecureFallback});
}

QCoro::Task<VirelQueryResult> PostgresAdapter::query(QString sql, std::optional<QueryCancelToken> token, int rowLimit,
                                                     bool readOnly) {
    return queryNow(state_, std::move(sql), token.value_or(QueryCancelToken::none()), rowLimit, readOnly);
}

QCoro::Task<QStringList> PostgresAdapter::listSchemas(std::optional<QueryCancelToken> token) {
    return pgListSchemas(state_, token.value_or(QueryCancelToken::none()));
}

QCoro::Task<QStringList> PostgresAdapter::listTables(std::optional<QueryCancelToken> token, QString schema) {
    return pgListTables(state_, token.value_or(QueryCancelToken::none()), std::move(schema));
}

QCoro::Task<QList<DbColumnMeta>> PostgresAdapter::listColumns(QString schema, QString table,
                                                              std::optional<QueryCancelToken> cancel) {
    return pgListColumns(state_, std::move(schema), std::move(table), cancel.value_or(QueryCancelToken::none()));
}

QCoro::Task<DbTableMeta> PostgresAdapter::tableMeta(QString schema, QString table,
                                                    std::optional<QueryCancelToken> token) {
    return pgTableMeta(state_, std::move(schema), std::move(table), token.value_or(QueryCancelToken::none()));
}

QCoro::Task<QString> PostgresAdapter::createTableSql(QString schema, QString table) {
    return pgCreateTableSql(state_, std::move(schema), std::move(table));
}

QCoro::Task<DbBrowsePage> PostgresAdapter::browseTable(QStringList allowedColumns,
                                                       std::optional<QueryCancelToken> token, bool countWanted,
                                                       QList<SqlColumnFilter> filters, int limit, int offset,
                                                       QString schema, QString table) {
    return pgBrowseTable(state_, std::move(allowedColumns), token.value_or(QueryCancelToken::none()), countWanted,
                         std::move(filters), limit, offset, std::move(schema), std::move(table));
}

// keys selects the row and changes holds the new values. Both are maps of the same type, so
// swapping them would compile and update by the wrong columns.
QCoro::Task<qint64> PostgresAdapter::updateRow(QVariantMap keys, QString schema, QString table, QVariantMap changes) {
    return pgUpdateRow(state_, std::move(keys), std::move(schema), std::move(table), std::move(changes));
}

QCoro::Task<qint64> PostgresAdapter::deleteRow(QVariantMap keys, QString schema, QString table) {
    return pgDeleteRow(state_, std::move(keys), std::move(schema), std::move(table));
}

QCoro::Task<qint64> PostgresAdapter::insertRow(QString schema, QString table, QVariantMap values) {
    return pgInsertRow(state_, std::move(schema), std::move(table), std::move(values));
}

// A QCoro::Task starts running when it is created, so the old connection is out of the slot before
// this call returns, even if the task is not awaited yet.
QCoro::Task<void> PostgresAdapter::interrupt() { return interruptNow(state_); }

QCoro::Task<bool> PostgresAdapter::ping(bool light) { return pingNow(state_, light); }

QCoro::Task<void> PostgresAdapter::close() { return closeNow(state_); }

// A reference is enough because nothing suspends between the two uses; pingNow takes a copy, which
// keeps the connection alive across its co_await.
bool PostgresAdapter::usesTls() const {
    const std::shared_ptr<PostgresConnection>& connection = state_->slot->current();
    return connection && connection->usesTls();
}

bool PostgresAdapter::isReconnecting() const { return state_->slot->isReconnecting(); }

}  // namespace virel
