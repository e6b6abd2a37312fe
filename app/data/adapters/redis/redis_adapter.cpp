#include "app/data/adapters/redis/redis_adapter.h"

#include "app/core/async/task_future.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"
#include "app/core/redis/redis_guard.h"
#include "app/core/results/cell_text.h"
#include "app/core/secrets/crypto_conversions.h"
#include "app/data/adapters/db/db_connection_slot.h"
#include "app/data/adapters/redis/redis_command_check.h"
#include "app/data/adapters/redis/redis_connection.h"
#include "app/data/adapters/redis/redis_reply_cap.h"

#include <QScopeGuard>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <functional>
#include <utility>

namespace virel {

struct RedisAdapterState {
    RedisLimits limits;
    // The command channel, its epochs and the reconnect of an interrupt.
    std::shared_ptr<DbConnectionSlot<RedisConnection>> slot =
        std::make_shared<DbConnectionSlot<RedisConnection>>(QStringLiteral("Redis not connected"));
    // Stored by connect for the reconnect; a null or empty password means no AUTH.
    std::optional<QString> host;
    std::optional<int> port;
    std::optional<QString> password;
    // The last health-check PING, until it is answered (or fails).
    std::optional<QFuture<QVariant>> probe;
};

namespace {

const QString kTimeoutMessage = QStringLiteral("Redis 命令超时");

// Jobs are built outside the coroutines, and every awaited future or task is made in a statement of its own:
// g++ 12 destroys a capturing lambda (or another temporary) twice when it is part of a co_await expression.
std::function<void(RedisSession&)> openJob(const QString& host, int port, const std::optional<QString>& password,
                                           std::chrono::milliseconds timeout) {
    return [host, port, password, timeout](RedisSession& session) {
        session.connect(host, port, timeout);
        if (password && !password->isEmpty()) {
            // The password alone, no user name. An error reply (WRONGPASS, or a server without a password)
            // throws and fails the connect: a session that looked ready would fail every command.
            QList<QByteArray> auth{QByteArrayLiteral("AUTH"), password->toUtf8()};
            const auto wipe = qScopeGuard([&auth] { wipeBytes(auth[1]); });
            session.call(auth);
        }
        session.endLogin();
    };
}

std::function<QVariant(RedisSession&)> commandJob(QList<QByteArray> arguments) {
    // The reply is capped on the connection's thread: a reply of a million items never reaches the UI thread.
    return [arguments = std::move(arguments)](RedisSession& session) { return capRedisValue(session.call(arguments)); };
}

// Opens one connection with the given endpoint. A failed open leaves nothing open behind it: the error
// arrives once the connection is gone.
QCoro::Task<std::shared_ptr<RedisConnection>> openEndpoint(QString host, int port, std::optional<QString> password,
                                                           RedisLimits limits) {
    logInfo(QStringLiteral("Redis connecting ") + host + QLatin1Char(':') + QString::number(port));
    auto connection = std::make_shared<RedisConnection>(QStringLiteral("redis ") + host);
    std::exception_ptr failure;
    try {
        QFuture<void> opened = connection->run(openJob(host, port, password, limits.connect));
        co_await opened;
        co_return connection;
    } catch (...) {
        failure = std::current_exception();
    }
    connection->close();
    QFuture<void> closed = connection->closed();
    co_await closed;
    std::rethrow_exception(failure);
}

QCoro::Task<QVariant> runCommand(std::shared_ptr<RedisAdapterState> state, QStringList arguments,
                                 std::optional<QueryCancelToken> cancel) {
    const std::shared_ptr<RedisConnection> connection = state->slot->require();
    checkRedisCommand(arguments);
    const QueryCancelToken token = cancel ? *cancel : QueryCancelToken::none();
    QFuture<QVariant> reply = connection->run(commandJob(encodeRedisArguments(arguments)));
    QCoro::Task<QVariant> raced = QueryCancelToken::race(token, reply, state->limits.command, kTimeoutMessage);
    QVariant value = co_await std::move(raced);
    if (token.isCancelled()) throw cancelledError();
    co_return value;
}

QCoro::Task<QStringList> runScan(std::shared_ptr<RedisAdapterState> state, std::optional<QueryCancelToken> token) {
    QStringList keys;
    QString cursor = QStringLiteral("0");
    for (int calls = 0;; ++calls) {
        if (token && token->isCancelled()) throw cancelledError();
        if (calls >= RedisAdapter::scanCallLimit) co_return keys;
        const QStringList scan{QStringLiteral("SCAN"),  cursor,
                               QStringLiteral("MATCH"), QStringLiteral("*"),
                               QStringLiteral("COUNT"), QStringLiteral("50")};
        QCoro::Task<QVariant> call = runCommand(state, scan, token);
        const QVariant reply = co_await std::move(call);
        if (reply.typeId() != QMetaType::QVariantList) co_return keys;
        const QVariantList items = reply.toList();
        if (items.size() < 2) co_return keys;
        cursor = cellText(items[0]);
        if (items[1].typeId() == QMetaType::QVariantList) {
            for (const QVariant& key : items[1].toList()) {
                keys.append(cellText(key));
                if (keys.size() >= RedisAdapter::scanKeyLimit) co_return keys;
            }
        }
        if (cursor == QLatin1String("0")) co_return keys;
    }
}

QCoro::Task<void> runInterrupt(std::shared_ptr<RedisAdapterState> state) {
    // The channel goes first, so that commands started from now on fail at once; closing ends a blocked
    // command at once too.
    if (std::shared_ptr<RedisConnection> taken = state->slot->take()) taken->close();
    if (!state->host || !state->port) co_return;
    std::function<QCoro::Task<std::shared_ptr<RedisConnection>>()> reopen =
        [host = *state->host, port = *state->port, password = state->password, limits = state->limits] {
            return openEndpoint(host, port, password, limits);
        };
    std::function<void(std::shared_ptr<RedisConnection>)> discard = [](std::shared_ptr<RedisConnection> c) {
        c->close();
    };
    QCoro::Task<void> reconnect = reconnectAfterInterrupt<RedisConnection>(
        state->slot, std::move(reopen), std::move(discard), QStringLiteral("Redis reconnect after interrupt failed: "));
    co_await std::move(reconnect);
}

QCoro::Task<bool> runPing(std::shared_ptr<RedisAdapterState> state, bool light) {
    if (state->slot->isReconnecting()) co_return true;
    const std::shared_ptr<RedisConnection> connection = state->slot->current();
    if (!connection) co_return false;
    if (light) co_return true;
    // A PING sent to an idle connection and still unanswered: the connection does not answer.
    if (state->probe && !state->probe->isFinished()) co_return false;
    // A PING would queue behind a command still running (BLPOP k 0) and miss the limit: the connection is
    // alive, it is busy answering.
    if (connection->isBusy()) co_return true;
    try {
        state->probe = toFuture(runCommand(state, {QStringLiteral("PING")}, std::nullopt));
        QFuture<QVariant> probe = *state->probe;
        QCoro::Task<QVariant> bounded =
            QueryCancelToken::race(QueryCancelToken::none(), probe, state->limits.ping, kTimeoutMessage);
        const QVariant reply = co_await std::move(bounded);
        if (reply.typeId() == QMetaType::Bool) co_return reply.toBool();
        co_return cellText(reply).toUpper().contains(QLatin1String("PONG"));
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<void> runClose(std::shared_ptr<RedisAdapterState> state) {
    const std::shared_ptr<RedisConnection> connection = state->slot->beginEpoch();
    if (!connection) co_return;
    connection->close();
    QFuture<void> closed = connection->closed();
    co_await closed;
}

}  // namespace

RedisAdapter::RedisAdapter(RedisLimits limits) : state_(std::make_shared<RedisAdapterState>()) {
    state_->limits = limits;
}

RedisAdapter::~RedisAdapter() {
    // Operations still on their way keep the state; the connection's thread must end all the same.
    if (std::shared_ptr<RedisConnection> connection = state_->slot->beginEpoch()) connection->close();
    if (state_->password) wipeText(*state_->password);
}

QCoro::Task<void> RedisAdapter::connect(QString host, std::optional<QString> password, int port) {
    std::shared_ptr<RedisAdapterState> state = state_;
    state->host = std::move(host);
    state->port = port;
    state->password = std::move(password);
    if (std::shared_ptr<RedisConnection> previous = state->slot->beginEpoch()) previous->close();
    const quint64 epoch = state->slot->epoch();
    QCoro::Task<std::shared_ptr<RedisConnection>> opening =
        openEndpoint(*state->host, port, state->password, state->limits);
    std::shared_ptr<RedisConnection> connection = co_await std::move(opening);
    if (!state->slot->install(connection, epoch)) {
        // A close or another connect came first: this one is not wanted any more.
        connection->close();
        throw cancelledError();
    }
}

QCoro::Task<QVariant> RedisAdapter::command(QStringList arguments, std::optional<QueryCancelToken> cancel) {
    return runCommand(state_, std::move(arguments), std::move(cancel));
}

QCoro::Task<QVariant> RedisAdapter::commandGuarded(QStringList arguments, bool allowDangerous, bool allowWrite,
                                                   std::optional<QueryCancelToken> token) {
    if (RedisGuard::isDangerous(arguments) && !allowDangerous) {
        throw StateError(QStringLiteral("高危 Redis 命令已拦截：") + arguments.first());
    }
    if (RedisGuard::isWrite(arguments) && !allowWrite) {
        throw StateError(QStringLiteral("只读模式禁止写命令：") + arguments.first());
    }
    QCoro::Task<QVariant> running = runCommand(state_, std::move(arguments), std::move(token));
    co_return co_await std::move(running);
}

QCoro::Task<QStringList> RedisAdapter::scanKeys(std::optional<QueryCancelToken> token) {
    return runScan(state_, std::move(token));
}

QCoro::Task<void> RedisAdapter::interrupt() { return runInterrupt(state_); }

QCoro::Task<bool> RedisAdapter::ping(bool light) { return runPing(state_, light); }

QCoro::Task<void> RedisAdapter::close() { return runClose(state_); }

bool RedisAdapter::isConnected() const { return state_->slot->current() != nullptr; }

bool RedisAdapter::isReconnecting() const { return state_->slot->isReconnecting(); }

void RedisAdapter::setLimits(RedisLimits limits) { state_->limits = limits; }

}  // namespace virel
