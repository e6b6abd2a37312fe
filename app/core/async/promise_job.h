#pragma once

#include <QFuture>
#include <QPromise>

#include <exception>
#include <memory>
#include <type_traits>

namespace virel::detail {

// Runs job and settles the promise with its value or with the exception it threw, unchanged, so that the
// coroutine awaiting the future receives the very same exception type.
template <typename R, typename F>
void settlePromise(QPromise<R>& promise, F& job) {
    promise.start();
    try {
        if constexpr (std::is_void_v<R>) {
            job();
        } else {
            promise.addResult(job());
        }
    } catch (...) {
        promise.setException(std::current_exception());
    }
    promise.finish();
}

// The job run now: a finished future with its value, or with the exception it threw.
template <typename F>
QFuture<std::invoke_result_t<F&>> settledFuture(F job) {
    QPromise<std::invoke_result_t<F&>> promise;
    auto future = promise.future();
    settlePromise(promise, job);
    return future;
}

template <typename R>
QFuture<R> failedFuture(std::exception_ptr error) {
    QPromise<R> promise;
    QFuture<R> future = promise.future();
    promise.start();
    promise.setException(error);
    promise.finish();
    return future;
}

template <typename R>
QFuture<R> readyFuture(R value) {
    QPromise<R> promise;
    QFuture<R> future = promise.future();
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return future;
}

inline QFuture<void> readyFuture() {
    QPromise<void> promise;
    QFuture<void> future = promise.future();
    promise.start();
    promise.finish();
    return future;
}

}  // namespace virel::detail
