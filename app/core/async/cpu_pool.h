#pragma once

#include "app/core/async/promise_job.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>

namespace virel {

// Runs CPU-heavy work (key derivation, sealing) on the shared pool, off the UI thread. The exception a job
// throws reaches the awaiting coroutine unchanged (QtConcurrent would wrap unknown ones).
template <typename F>
auto runOnPool(F job) -> QFuture<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    QThreadPool::globalInstance()->start([promise, job = std::move(job)]() mutable {
        detail::settlePromise(*promise, job);
    });
    return future;
}

}  // namespace virel
