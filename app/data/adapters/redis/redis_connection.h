#pragma once

#include "app/data/adapters/db/db_worker_connection.h"
#include "app/data/adapters/redis/redis_session.h"

#include <QFuture>
#include <QString>

#include <memory>
#include <type_traits>

namespace virel {

// One Redis connection as the UI thread holds it: the hiredis session on a thread of its own. Jobs run in
// order, each reading its own reply before the next command is sent, so a reply whose caller stopped waiting
// is still read and dropped there and never answers a later command.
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
        return worker_.run([session = session_, job = std::move(job)]() mutable { return job(*session); });
    }

    // A command queued or running.
    bool isBusy() const { return worker_.activeJobs() > 0; }

    // Closes at once: queued commands fail with "Connection closed" and never run; a command blocked on the
    // socket (BLPOP k 0) fails at once; the session is freed on its own thread.
    void close();
    // Finishes once the session has been freed.
    QFuture<void> closed() const { return worker_.closed(); }

  private:
    std::shared_ptr<RedisSession> session_;
    DbWorkerConnection worker_;
};

}  // namespace virel
