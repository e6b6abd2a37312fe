/*
 * Applies the session-wide operations (close, compare, ping, interrupt and state queries) to a
 * handle whose concrete type varies. Each function picks the alternative held in the variant and
 * treats an empty variant and a null pointer alike. Database adapters close, ping and interrupt
 * asynchronously, whereas terminal and SFTP handles are answered from their own closed state. The
 * asynchronous functions take the handle by value, which keeps the adapter alive while they wait.
 */
#include "app/application/sessions/session_handle.h"

#include "app/core/logging/virel_logger.h"
#include "app/data/adapters/mysql/mysql_adapter.h"
#include "app/data/adapters/postgres/postgres_adapter.h"
#include "app/data/adapters/redis/redis_adapter.h"

#include <exception>
#include <optional>
#include <type_traits>

namespace virel {
namespace {

// Selects the types that have an asynchronous close() and isReconnecting(). A new database adapter
// must be added here, or it is treated as a handle with dispose().
template <typename Adapter>
constexpr bool isDatabaseAdapter = std::is_same_v<Adapter, PostgresAdapter> || std::is_same_v<Adapter, MysqlAdapter> ||
                                   std::is_same_v<Adapter, RedisAdapter>;

// Detached: the task keeps the adapter alive until its connection is closed.
template <typename Adapter>
QCoro::Task<void> closeDetached(std::shared_ptr<Adapter> adapter) {
    // Nobody awaits this task, so an error has to be logged here or it would go unnoticed.
    try {
        co_await adapter->close();
    } catch (const std::exception& e) {
        logError(QStringLiteral("Session handle close failed"), e);
    }
}

}  // namespace

void disposeSessionHandle(const SessionHandle& handle) {
    std::visit(
        [](const auto& h) {
            using H = std::decay_t<decltype(h)>;
            if constexpr (!std::is_same_v<H, std::monostate>) {
                if (!h) return;
                if constexpr (isDatabaseAdapter<typename H::element_type>) {
                    // The returned task is dropped on purpose: the coroutine has already started
                    // and holds its own copy of the pointer, so the caller does not wait for the
                    // connection to close.
                    closeDetached(h);
                } else {
                    h->dispose();
                }
            }
        },
        handle);
}

bool isEmptySessionHandle(const SessionHandle& handle) {
    return std::visit(
        [](const auto& h) {
            if constexpr (std::is_same_v<std::decay_t<decltype(h)>, std::monostate>) {
                return true;
            } else {
                return h == nullptr;
            }
        },
        handle);
}

bool isSameSessionHandle(const SessionHandle& a, const SessionHandle& b) {
    // Handled first because the variant comparison would call an empty variant and a null adapter
    // pointer different, although neither holds a session.
    if (isEmptySessionHandle(a) || isEmptySessionHandle(b)) return isEmptySessionHandle(a) == isEmptySessionHandle(b);
    // Compares the held type and then the pointer, so two handles are the same only when they
    // share one object.
    return a == b;
}

// Covers terminal and SFTP handles only. A database handle reports false even when its connection
// is lost; ping is the call that asks the adapter.
bool isEndedSessionHandle(const SessionHandle& handle) {
    if (const auto* ssh = std::get_if<std::shared_ptr<SshTerminalHandle>>(&handle); ssh && *ssh) {
        return (*ssh)->isRemoteClosed() || (*ssh)->isDisposed();
    }
    if (const auto* sftp = std::get_if<std::shared_ptr<SftpSessionHandle>>(&handle); sftp && *sftp) {
        return (*sftp)->isClosed();
    }
    return false;
}

bool isReconnectingSessionHandle(const SessionHandle& handle) {
    return std::visit(
        [](const auto& h) {
            using H = std::decay_t<decltype(h)>;
            if constexpr (!std::is_same_v<H, std::monostate>) {
                // The check is resolved per type at compile time, since the other handle types are
                // not asked for isReconnecting(). A null adapter is not reconnecting.
                if constexpr (isDatabaseAdapter<typename H::element_type>) return h && h->isReconnecting();
            }
            return false;
        },
        handle);
}

// The light flag reaches only the database adapters, which decide what it means.
QCoro::Task<bool> pingSessionHandle(SessionHandle handle, bool light) {
    if (auto* sftp = std::get_if<std::shared_ptr<SftpSessionHandle>>(&handle); sftp && *sftp) {
        co_return !(*sftp)->isClosed();
    }
    if (auto* ssh = std::get_if<std::shared_ptr<SshTerminalHandle>>(&handle); ssh && *ssh) {
        co_return !(*ssh)->isRemoteClosed() && !(*ssh)->isDisposed();
    }
    // A variant holds one alternative, so at most one of the three branches fills this, and a
    // single await below serves them all.
    std::optional<QCoro::Task<bool>> answer;
    if (auto* pg = std::get_if<std::shared_ptr<PostgresAdapter>>(&handle); pg && *pg)
        answer.emplace((*pg)->ping(light));
    if (auto* my = std::get_if<std::shared_ptr<MysqlAdapter>>(&handle); my && *my) answer.emplace((*my)->ping(light));
    if (auto* rd = std::get_if<std::shared_ptr<RedisAdapter>>(&handle); rd && *rd) answer.emplace((*rd)->ping(light));
    // An empty handle counts as alive, so a session without a handle yet is not reported as dead.
    if (!answer) co_return true;
    const bool alive = co_await std::move(*answer);
    co_return alive;
}

// Terminal, SFTP and empty handles have nothing to interrupt here and complete at once.
QCoro::Task<void> interruptSessionHandle(SessionHandle handle) {
    std::optional<QCoro::Task<void>> done;
    if (auto* pg = std::get_if<std::shared_ptr<PostgresAdapter>>(&handle); pg && *pg) done.emplace((*pg)->interrupt());
    if (auto* my = std::get_if<std::shared_ptr<MysqlAdapter>>(&handle); my && *my) done.emplace((*my)->interrupt());
    if (auto* rd = std::get_if<std::shared_ptr<RedisAdapter>>(&handle); rd && *rd) done.emplace((*rd)->interrupt());
    if (done) co_await std::move(*done);
}

}  // namespace virel
