#pragma once

#include "app/core/errors/virel_exception.h"
#include "app/data/adapters/db/db_endpoint.h"
#include "app/data/adapters/db/db_worker_connection.h"
#include "app/data/adapters/mysql/mysql_connection.h"
#include "app/data/adapters/mysql/mysql_error.h"

#include <QFuture>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <type_traits>

namespace virel {

// The state of one connection on its thread: the Connector/C connection once it is open, and a descriptor of its
// socket that another thread may shut down.
class MysqlSessionState {
  public:
    std::unique_ptr<MysqlConnection> connection;
    // Set when a job found the connection to the server lost.
    std::atomic<bool> lost{false};

    // Takes a descriptor of the open connection's socket of its own, so that a shutdown from another thread never
    // meets a descriptor that Connector/C closed and the process reused meanwhile.
    void watchSocket();
    // Makes every read and write on the connection fail at once, so that a statement waiting for the server
    // returns now. Any thread.
    void shutdownSocket();
    // Frees the connection (mysql_close) and the socket's descriptor. On the connection's thread.
    void release();

  private:
    std::mutex socketMutex_;
    int socket_ = -1;
};

// One MySQL connection on a thread of its own: every Connector/C call runs there as a job, in order, and the UI
// thread awaits the futures. Closing fails the jobs still queued at once; the connection is freed on its own
// thread once the running job has ended.
class MysqlSession {
  public:
    explicit MysqlSession(const QString& label);
    ~MysqlSession();
    MysqlSession(const MysqlSession&) = delete;
    MysqlSession& operator=(const MysqlSession&) = delete;

    // Connects on the connection's thread (TLS encrypted without a certificate check, or plaintext); fails with
    // MysqlError.
    QFuture<void> open(const DbEndpoint& endpoint, bool tls,
                       std::chrono::milliseconds loginLimit = MysqlConnection::defaultLoginLimit);

    // Runs job(MysqlConnection&) on the connection's thread; without an open connection the future fails with
    // the state error "MySQL not connected".
    template <typename F>
    auto run(F job) -> QFuture<std::invoke_result_t<F&, MysqlConnection&>> {
        return thread_.run([state = state_, job = std::move(job)]() mutable {
            if (!state->connection) throw notConnected();
            try {
                return job(*state->connection);
            } catch (const MysqlError& e) {
                if (isConnectionLoss(e) || !state->connection->isOpen()) state->lost = true;
                throw;
            }
        });
    }

    // Open, not closed, and not found lost by a job.
    bool isConnected() const { return !thread_.isClosed() && !state_->lost.load(); }
    // A job is queued or running: the connection is in use, and alive as far as anyone can tell without waiting
    // behind it.
    bool isBusy() const { return thread_.activeJobs() > 0; }

    // Ends the connection. A statement still running is cut off by shutting the socket down, so that closing never
    // waits for it; an idle connection says goodbye to the server first.
    void close();
    // Ends the connection at once: the socket is shut down whatever runs on it.
    void abort();
    // Finishes once the connection has been freed on its own thread, after close() or abort().
    QFuture<void> closed() const { return thread_.closed(); }

    static StateError notConnected() { return StateError(QStringLiteral("MySQL not connected")); }
    static bool isConnectionLoss(const MysqlError& e);

  private:
    std::shared_ptr<MysqlSessionState> state_;
    DbWorkerConnection thread_;
};

}  // namespace virel
