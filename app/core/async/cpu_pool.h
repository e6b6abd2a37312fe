#pragma once

#include "app/core/async/promise_job.h"

#include <QFuture>
#include <QPromise>

#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>

namespace virel {

// The shared pool for CPU-heavy work (key derivation, sealing), off the UI thread. Its threads are joinable
// threads of our own rather than Qt's pool: QThread::wait() returns before a thread's per-thread destructors
// ran (Qt creates its threads detached), so a pooled thread could still be freeing OpenSSL's per-thread state
// while the process exits. joinAll() at exit waits for them to end completely.
class CpuPool {
  public:
    // Runs job on a pool thread: an idle one, or a new one while fewer than the processors are busy.
    static void post(std::function<void()> job);

    // At exit: lets the queued jobs finish, ends the pool's threads and joins them, waiting at most `limit`.
    // Returns false, joining nothing, when a job was still busy at the limit. A later post() starts threads
    // again.
    static bool joinAll(std::chrono::milliseconds limit);

    // The most threads the pool runs at once, and the jobs posted but not yet taken by a thread: with every
    // thread held busy, a test sees through these that a job was handed to the pool, not run by its caller,
    // without waiting for any time to pass.
    static int threadLimit();
    static int queuedJobs();
};

// Runs job on the shared pool. The exception a job throws reaches the awaiting coroutine unchanged
// (QtConcurrent would wrap unknown ones).
template <typename F>
auto runOnPool(F job) -> QFuture<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    CpuPool::post([promise, job = std::move(job)]() mutable { detail::settlePromise(*promise, job); });
    return future;
}

}  // namespace virel
