#pragma once

#include "app/core/async/worker.h"
#include "app/data/adapters/redis/redis_session.h"

#include <QFuture>
#include <QScopeGuard>
#include <QString>

#include <atomic>
#include <memory>
#include <type_traits>

namespace virel {

// One Redis connection: a worker thread that owns the hiredis context. Every call on it runs as a job on that
// thread, in order, each reading its own reply before the next is sent, so a reply whose caller stopped
// waiting is still read and dropped and never answers a later command. The UI thread awaits the futures.
class RedisConnection {
  public:
    explicit RedisConnection(const QString& label);
    ~RedisConnection();
    RedisConnection(const RedisConnection&) = delete;
    RedisConnection& operator=(const RedisConnection&) = delete;

    // Runs job(RedisSession&) on the connection's thread. After close() the future fails with
    // Worker::closedError().
    template <typename F>
    auto run(F job) -> QFuture<std::invoke_result_t<F&, RedisSession&>> {
        ++*busy_;
        return worker_.submit([session = session_, busy = busy_, job = std::move(job)]() mutable {
            const auto done = qScopeGuard([&busy] { --*busy; });
            return job(*session);
        });
    }

    // Jobs queued or running: a command is in flight while this is above zero.
    int busy() const { return busy_->load(); }

    // Ends a call blocked on the socket at once, fails the queued ones, and frees the context on the
    // connection's thread. Never blocks.
    void close();
    bool isClosed() const { return worker_.isClosed(); }

    // Finishes once the context has been freed, after close().
    QFuture<void> closed() const { return closed_; }

  private:
    std::shared_ptr<RedisSession> session_;
    std::shared_ptr<std::atomic<int>> busy_;
    QFuture<void> closed_;
    Worker worker_;
};

}  // namespace virel
