#pragma once

#include "app/core/async/worker.h"

#include <QFuture>
#include <QPromise>
#include <QScopeGuard>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>

namespace virel {

// Raised once when a connection closes; a job that waits on the server polls fd() besides its socket, so a
// forced close never waits for a server that stopped answering. Stays raised.
class DbCloseSignal {
  public:
    DbCloseSignal();
    ~DbCloseSignal();
    DbCloseSignal(const DbCloseSignal&) = delete;
    DbCloseSignal& operator=(const DbCloseSignal&) = delete;

    void raise();
    bool isRaised() const { return raised_.load(); }
    // Readable once raised.
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
    std::atomic<bool> raised_{false};
};

// The thread of one database connection (PostgreSQL, MySQL or Redis): the blocking client library is only
// ever used by jobs on it, in order, never two at once. The client's own state belongs to the adapter's
// connection class, which frees it in the shutdown given here.
//
// close() fails every job still queued at once with Worker::closedError() (they never run, also not on a
// connection opened later), raises the close signal for the running job, and then runs the shutdown on the
// connection's own thread once that job has ended. Nothing blocks the caller; the thread keeps what it needs
// alive through shared ownership.
class DbWorkerConnection {
  public:
    // shutdown runs once on the connection's thread, after the last job, when the connection closes or the
    // object is destroyed.
    DbWorkerConnection(const QString& label, std::function<void()> shutdown);
    // Replaces the shutdown, for a client state that needs closeSignal() to be made; call before the first job.
    void setShutdown(std::function<void()> shutdown);
    ~DbWorkerConnection();
    DbWorkerConnection(const DbWorkerConnection&) = delete;
    DbWorkerConnection& operator=(const DbWorkerConnection&) = delete;

    template <typename F>
    auto run(F job) -> QFuture<std::invoke_result_t<F&>> {
        // Counted until the job has run or close() has failed it, whichever copy of it goes last.
        ++activeJobs_->count;
        std::shared_ptr<void> counted(nullptr, [active = activeJobs_](void*) { --active->count; });
        return worker_.submit([counted = std::move(counted), job = std::move(job)]() mutable {
            // Released as the job returns, before its result reaches the caller.
            const auto release = qScopeGuard([&counted] { counted.reset(); });
            return job();
        });
    }

    // Jobs queued or running.
    int activeJobs() const { return activeJobs_->count.load(); }

    void close();
    bool isClosed() const { return worker_.isClosed(); }
    const std::shared_ptr<DbCloseSignal>& closeSignal() const { return closeSignal_; }
    // Finishes once the shutdown has run on the connection's thread, after close().
    QFuture<void> closed() const { return closed_; }

    // Blocks until every database connection of the process has been shut down, or the time passes; returns
    // whether all were. For the end of the process: a connection still shutting down while the client
    // libraries unload crashes.
    static bool waitUntilAllClosed(std::chrono::milliseconds limit);

  private:
    struct ActiveJobs {
        std::atomic<int> count{0};
    };
    std::shared_ptr<ActiveJobs> activeJobs_ = std::make_shared<ActiveJobs>();
    std::shared_ptr<DbCloseSignal> closeSignal_;
    std::shared_ptr<QPromise<void>> closedPromise_;
    QFuture<void> closed_;
    Worker worker_;
};

}  // namespace virel
