#include "app/data/adapters/postgres/postgres_adapter.h"

#include "app/core/logging/virel_logger.h"
#include "app/core/sql/sql_guard.h"
#include "app/core/sql/sql_param_translator.h"
#include "app/data/adapters/db/db_statement_race.h"
#include "app/data/adapters/db/sql_text_limit.h"
#include "app/data/adapters/postgres/pg_catalogue_sql.h"
#include "app/data/adapters/postgres/pg_values.h"
#include "app/data/adapters/postgres/postgres_adapter_state.h"

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <exception>

namespace virel {

using State = PostgresAdapter::State;

namespace pg_adapter {

PgStatement namedStatement(const QString& sql, const QVariantMap& params) {
    const PositionalSql positional = SqlParamTranslator::toPositional(sql, SqlDialect::postgres, params);
    PgStatement statement;
    statement.sql = positional.sql.toUtf8();
    for (const QVariant& value : positional.values) {
        std::optional<QByteArray> text = pgParamText(value);
        if (text && text->contains('\0')) throw ArgumentError(QStringLiteral("参数含有 NUL 字符"));
        statement.params.push_back(std::move(text));
    }
    return statement;
}

std::shared_ptr<const std::atomic<bool>> followCancel(const QueryCancelToken& token) {
    auto flag = std::make_shared<std::atomic<bool>>(token.isCancelled());
    CancelSource* source = token.source().get();
    QObject::connect(source, &CancelSource::cancelled, source, [flag] { flag->store(true); });
    if (token.isCancelled()) flag->store(true);
    return flag;
}

QCoro::Task<PgStatementResult> runCatalogue(std::shared_ptr<State> state, PgStatement statement,
                                            QueryCancelToken token) {
    statement.timeout = state->limits.statementTimeout;
    statement.timeoutMessage = catalogueTimeoutMessage();
    statement.stopRows = followCancel(token);
    const std::shared_ptr<PostgresConnection> connection = state->slot->require();
    QFuture<PgStatementResult> running = connection->execute(std::move(statement));
    QCoro::Task<PgStatementResult> raced =
        raceStatement(running, token, state->limits.catalogueLimit, catalogueTimeoutMessage());
    co_return co_await std::move(raced);
}

std::optional<qint64> cellInteger(const QVariant& cell) {
    if (!cell.isValid() || cell.isNull()) return std::nullopt;
    bool ok = false;
    const qint64 n = cell.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<QString> cellString(const QVariant& cell) {
    if (!cell.isValid() || cell.isNull()) return std::nullopt;
    return cell.toString();
}

}  // namespace pg_adapter

namespace {

const QString kTlsFailed = QStringLiteral("PostgreSQL TLS 连接失败。可在设置中开启「允许数据库明文 TLS 回退」后重试。");

// Opens one connection; a failed one is closed before the error arrives.
QCoro::Task<std::shared_ptr<PostgresConnection>> openOnce(DbEndpoint endpoint, bool tls,
                                                          std::chrono::milliseconds connectTimeout) {
    auto connection = std::make_shared<PostgresConnection>(QStringLiteral("pg ") + endpoint.host);
    QFuture<void> opened = connection->open(endpoint, tls, connectTimeout);
    std::exception_ptr failure;
    try {
        co_await opened;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        connection->close();
        std::rethrow_exception(failure);
    }
    co_return connection;
}

// Connect and the reconnect after an interrupt open the same way: TLS first, plaintext only when allowed.
QCoro::Task<std::shared_ptr<PostgresConnection>> openEndpoint(DbEndpoint endpoint, PostgresLimits limits) {
    logInfo(QStringLiteral("PostgreSQL connecting ") + endpoint.username + QLatin1Char('@') + endpoint.host +
            QLatin1Char(':') + QString::number(endpoint.port) + QLatin1Char('/') + endpoint.database);
    std::exception_ptr tlsFailure;
    try {
        QCoro::Task<std::shared_ptr<PostgresConnection>> secure = openOnce(endpoint, true, limits.connectTimeout);
        co_return co_await std::move(secure);
    } catch (...) {
        tlsFailure = std::current_exception();
    }
    if (!endpoint.allowInsecureFallback) {
        throw StateError(kTlsFailed + QLatin1Char('\n') + errorText(tlsFailure));
    }
    QCoro::Task<std::shared_ptr<PostgresConnection>> plain = openOnce(endpoint, false, limits.connectTimeout);
    std::shared_ptr<PostgresConnection> connection = co_await std::move(plain);
    logWarn(QStringLiteral("PostgreSQL connected WITHOUT TLS (explicit insecure fallback)"));
    co_return connection;
}

QCoro::Task<void> connectNow(std::shared_ptr<State> state, DbEndpoint endpoint) {
    state->endpoint = endpoint;
    if (std::shared_ptr<PostgresConnection> previous = state->slot->beginEpoch()) previous->close();
    const quint64 epoch = state->slot->epoch();
    QCoro::Task<std::shared_ptr<PostgresConnection>> opening = openEndpoint(endpoint, state->limits);
    std::shared_ptr<PostgresConnection> connection = co_await std::move(opening);
    if (!state->slot->install(connection, epoch)) {
        // A close or another connect came first: this one is not wanted any more.
        connection->close();
        throw cancelledError();
    }
}

QCoro::Task<VirelQueryResult> queryNow(std::shared_ptr<State> state, QString sql, std::optional<QueryCancelToken> token,
                                       int rowLimit, bool readOnly) {
    const int limit = std::clamp(rowLimit, SqlGuard::minSelectLimit, SqlGuard::maxSelectLimit);
    checkSqlTextLength(sql);
    if (sql.contains(QChar(0))) throw ArgumentError(QStringLiteral("SQL 含有 NUL 字符，已拒绝执行"));
    const QString text = SqlGuard::enforceSelectLimit(sql, limit, SqlDialect::postgres);
    const QueryCancelToken own = token.value_or(QueryCancelToken());

    PgStatement statement;
    statement.sql = text.toUtf8();
    statement.userText = true;
    statement.maxRows = limit;
    statement.capCells = true;
    statement.timeout = state->limits.statementTimeout;
    statement.timeoutMessage = queryTimeoutMessage();
    statement.stopRows = pg_adapter::followCancel(own);
    statement.readOnly = readOnly;

    const std::shared_ptr<PostgresConnection> connection = state->slot->require();
    QFuture<PgStatementResult> running = connection->execute(std::move(statement));
    QCoro::Task<PgStatementResult> raced =
        QueryCancelToken::race(own, running, state->limits.queryLimit, queryTimeoutMessage());
    PgStatementResult result = co_await std::move(raced);
    if (own.isCancelled()) throw cancelledError();
    co_return VirelQueryResult{std::move(result.columns), std::move(result.rows), result.affectedRows,
                               result.elapsedMs};
}

QCoro::Task<void> interruptNow(std::shared_ptr<State> state) {
    if (std::shared_ptr<PostgresConnection> taken = state->slot->take()) taken->close();
    if (!state->endpoint) co_return;
    std::function<QCoro::Task<std::shared_ptr<PostgresConnection>>()> reopen =
        [endpoint = *state->endpoint, limits = state->limits] { return openEndpoint(endpoint, limits); };
    std::function<void(std::shared_ptr<PostgresConnection>)> discard = [](std::shared_ptr<PostgresConnection> c) {
        c->close();
    };
    QCoro::Task<void> reconnect =
        reconnectAfterInterrupt<PostgresConnection>(state->slot, std::move(reopen), std::move(discard),
                                                    QStringLiteral("PostgreSQL reconnect after interrupt failed: "));
    co_await std::move(reconnect);
}

QCoro::Task<bool> pingNow(std::shared_ptr<State> state, bool light) {
    if (state->slot->isReconnecting()) co_return true;
    const std::shared_ptr<PostgresConnection> connection = state->slot->current();
    if (!connection || !connection->isOpen()) co_return false;
    if (light) co_return true;
    // A statement of the user's is running: the session is alive, and a probe queued behind it would only
    // time out and call a working session broken.
    if (connection->isBusy()) co_return true;

    const QString timedOut = QStringLiteral("ping timed out");
    PgStatement probe = pg_adapter::namedStatement(pg_catalogue_sql::ping(), {});
    probe.timeout = state->limits.pingStatementTimeout;
    probe.timeoutMessage = timedOut;
    QFuture<PgStatementResult> running = connection->execute(std::move(probe));
    try {
        QCoro::Task<PgStatementResult> raced = raceStatement(running, std::nullopt, state->limits.pingLimit, timedOut);
        co_await std::move(raced);
    } catch (...) {
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> closeNow(std::shared_ptr<State> state) {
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

QCoro::Task<void> PostgresAdapter::connect(bool allowInsecureFallback, QString database, QString host, QString password,
                                           int port, QString username) {
    return connectNow(state_, DbEndpoint{host, port, username, password, database, allowInsecureFallback});
}

QCoro::Task<VirelQueryResult> PostgresAdapter::query(QString sql, std::optional<QueryCancelToken> token, int rowLimit,
                                                     bool readOnly) {
    return queryNow(state_, std::move(sql), std::move(token), rowLimit, readOnly);
}

QCoro::Task<void> PostgresAdapter::interrupt() { return interruptNow(state_); }

QCoro::Task<bool> PostgresAdapter::ping(bool light) { return pingNow(state_, light); }

QCoro::Task<void> PostgresAdapter::close() { return closeNow(state_); }

bool PostgresAdapter::usesTls() const {
    const std::shared_ptr<PostgresConnection>& connection = state_->slot->current();
    return connection && connection->usesTls();
}

}  // namespace virel
