#pragma once

#include "app/core/async/promise_job.h"
#include "app/core/errors/virel_exception.h"

#include <QFuture>
#include <QPromise>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>

namespace virel {

// One thread with a FIFO of jobs, for one connection: its jobs run in order and never at once, so a blocking
// client library (libpq, libssh, ...) is only ever used from this thread. The caller awaits the returned
// QFuture with co_await and resumes on its own thread; an exception thrown by a job arrives there unchanged.
//
// close() fails every job still queued at once (they never run later), lets the running job finish, then
// runs the cleanup on the worker's own thread and ends it. Nothing blocks the caller: the thread owns its
// state through shared ownership and outlives the Worker object if a job is still running.
class Worker {
  public:
    explicit Worker(QString name = {});
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    template <typename F>
    auto submit(F job) -> QFuture<std::invoke_result_t<F&>> {
        using R = std::invoke_result_t<F&>;
        auto promise = std::make_shared<QPromise<R>>();
        // Started at once: a future that was never started counts as done for a blocking wait (waitForFinished,
        // result), which would then return while the job is still queued.
        promise->start();
        QFuture<R> future = promise->future();
        auto run = [promise, job = std::move(job)](bool execute) mutable {
            if (execute) {
                detail::settlePromise(*promise, job);
            } else {
                promise->start();
                promise->setException(std::make_exception_ptr(closedError()));
                promise->finish();
            }
        };
        if (!enqueue(std::move(run))) {
            return detail::failedFuture<R>(std::make_exception_ptr(closedError()));
        }
        return future;
    }

    // Runs on the worker thread after the last job, when the worker closes (or is destroyed).
    void setCleanup(std::function<void()> cleanup);

    void close();
    bool isClosed() const;
    // Jobs waiting behind the running one (for tests that must see a call queued before they let it run).
    int queuedJobs() const;

    static StateError closedError() { return StateError(QStringLiteral("Connection closed")); }

    // At exit: waits, at most `limit`, until the thread of every closed worker has ended, and joins them.
    // Returns false when one was still busy with a job at the limit.
    static bool joinClosed(std::chrono::milliseconds limit);

    struct State;

  private:
    bool enqueue(std::function<void(bool)> job);
    std::shared_ptr<State> state_;
};

}  // namespace virel
