#pragma once

#include "app/core/async/worker.h"
#include "app/core/errors/virel_exception.h"
#include "app/data/adapters/mysql/mysql_connection.h"

#include <QFuture>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <type_traits>

namespace virel {

// The state of one connection on its worker thread: the Connector/C connection once it is open, and a second
// descriptor of its socket that another thread may shut down.
struct MysqlSessionState {
    std::unique_ptr<MysqlConnection> connection;

    // Takes a descriptor of the open connection's socket of its own, so that a shutdown from another thread
    // never meets a descriptor that Connector/C closed and the process reused.
    void watchSocket();
    // Makes every read and write of the connection fail at once (a statement waiting for the server returns).
    // Any thread.
    void shutdownSocket();
    void closeSocketWatch();

  private:
    std::mutex socketMutex_;
    int socket_ = -1;
};

// One MySQL connection: a worker thread that owns the Connector/C connection. Every call on it runs as a job on
// that thread, in order; the UI thread awaits the futures. The connection is freed (mysql_close) on its own
// thread once the running job has ended; jobs still queued then fail with Worker::closedError().
class MysqlSession {
  public:
    explicit MysqlSession(const QString& label);
    ~MysqlSession();
    MysqlSession(const MysqlSession&) = delete;
    MysqlSession& operator=(const MysqlSession&) = delete;

    // Connects on the worker thread (TLS encrypted without a certificate check, or plaintext); fails with
    // MysqlError.
    QFuture<void> open(const MysqlEndpoint& endpoint, bool tls);

    // Runs job(MysqlConnection&) on the connection's thread; without an open connection the future fails with
    // the state error "MySQL not connected".
    template <typename F>
    auto run(F job) -> QFuture<std::invoke_result_t<F&, MysqlConnection&>> {
        return submitCounted([state = state_, job = std::move(job)]() mutable {
            if (!state->connection) throw notConnected();
            return job(*state->connection);
        });
    }

    // Whether a job is queued or running: the connection is then in use, and alive as far as anyone can tell
    // without waiting behind it.
    bool busy() const { return inFlight_->count.load() > 0; }

    // Ends the connection. A statement still running is cut off by shutting the socket down, so that the close
    // never waits for it; an idle connection says goodbye to the server first.
    void close();
    // Ends the connection at once: the socket is shut down whatever runs on it, so that a statement still waiting
    // for the server fails now, and the connection is freed on its own thread right after.
    void abort();
    // Finishes once the connection has been freed on its own thread, after close().
    QFuture<void> closed() const { return closed_; }

    static StateError notConnected() { return StateError(QStringLiteral("MySQL not connected")); }

    // Blocks until every connection of the process has been freed, or the time passes; returns whether all
    // were. For the end of the process: a connection still closing while the libraries unload crashes.
    static bool waitUntilAllClosed(std::chrono::milliseconds limit);

  private:
    struct InFlight {
        std::atomic<int> count{0};
    };

    // Counted from the moment it is queued until it has run.
    template <typename F>
    auto submitCounted(F job) -> QFuture<std::invoke_result_t<F&>> {
        ++inFlight_->count;
        return worker_.submit([inFlight = inFlight_, job = std::move(job)]() mutable {
            struct Done {
                InFlight& f;
                ~Done() { --f.count; }
            } done{*inFlight};
            return job();
        });
    }

    std::shared_ptr<MysqlSessionState> state_;
    std::shared_ptr<InFlight> inFlight_;
    QFuture<void> closed_;
    Worker worker_;
};

}  // namespace virel
