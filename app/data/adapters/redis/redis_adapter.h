#pragma once

#include "app/core/async/query_cancel_token.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace virel {

struct RedisAdapterState;

// The time limits of a Redis session; tests shorten them.
struct RedisLimits {
    // Each command, raced against its token ("Redis 命令超时", code timeout).
    std::chrono::milliseconds command{30000};
    // The outer limit of a full health check.
    std::chrono::milliseconds ping{3000};
    // The TCP connect itself; the orchestrator bounds the whole connect anyway.
    std::chrono::milliseconds connect{20000};
};

// One live Redis connection (RESP2 over plain TCP), and the handle of a Redis session. Commands are lists of
// text arguments, bounded before they are sent and raced against a cancel token and a time limit; replies
// come back capped (capRedisValue). An interrupt drops the connection and reconnects once.
//
// All calls on the UI thread. The blocking client runs on the connection's own thread; the coroutines hold
// the adapter's state through shared ownership, so the adapter may go while one of them still waits.
class RedisAdapter {
  public:
    static constexpr int scanKeyLimit = 200;
    static constexpr int scanCallLimit = 200;

    explicit RedisAdapter(RedisLimits limits = {});
    ~RedisAdapter();
    RedisAdapter(const RedisAdapter&) = delete;
    RedisAdapter& operator=(const RedisAdapter&) = delete;

    // Logs "Redis connecting host:port", connects and, when the password is neither null nor empty, sends
    // AUTH with the password alone. An error reply to AUTH (a wrong password, a server without one) fails the
    // connect and leaves nothing open; a close or another connect that overtakes it fails it with code
    // cancelled. Host, port and password are kept for the reconnect of an interrupt.
    QCoro::Task<void> connect(QString host, std::optional<QString> password, int port);

    // The capped reply. Fails with StateError "Redis not connected" without a connection; ArgumentError
    // "空命令", "命令参数过多" (over 64 arguments), "参数过长" (an argument over 8192 characters) or for a command
    // that would switch the connection's reply mode (SUBSCRIBE, MONITOR, ...), all before anything is sent;
    // VirelException "已取消" (cancelled) or "Redis 命令超时" (timeout) when the race is lost; the server's error
    // replies and connection errors unchanged.
    QCoro::Task<QVariant> command(QStringList arguments, std::optional<QueryCancelToken> cancel = std::nullopt);

    // command() behind the Redis guard: StateError "高危 Redis 命令已拦截：" + the first argument for a
    // dangerous command without allowDangerous, "只读模式禁止写命令：" + the first argument for a writing one
    // without allowWrite.
    QCoro::Task<QVariant> commandGuarded(QStringList arguments, bool allowDangerous, bool allowWrite,
                                         std::optional<QueryCancelToken> token);

    // At most 200 key names, from at most 200 calls of SCAN cursor MATCH * COUNT 50, in the server's order.
    QCoro::Task<QStringList> scanKeys(std::optional<QueryCancelToken> token);

    // Drops the connection at once (a blocked command fails at once, commands started meanwhile fail with
    // "Redis not connected") and opens it again once. Never fails; a failed reconnect is logged.
    QCoro::Task<void> interrupt();

    // True while reconnecting; false without a connection; true for light without contacting the server.
    // Otherwise false while the PING of an earlier check is still unanswered, true while a command is in
    // flight (the connection is busy answering it, a PING would only queue behind it), and else whether PING
    // answers PONG within the ping limit.
    QCoro::Task<bool> ping(bool light);

    // Closes the connection and waits until it is gone. Host, port and password stay.
    QCoro::Task<void> close();

    bool isConnected() const;
    bool isReconnecting() const;
    void setLimits(RedisLimits limits);

  private:
    std::shared_ptr<RedisAdapterState> state_;
};

}  // namespace virel
