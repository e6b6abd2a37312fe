#pragma once

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <type_traits>

namespace virel {

// Starts a task and gives its outcome as a QFuture: a shared pending result that any number of coroutines can
// co_await (each copy refers to the one outcome), so a build that two readers share runs once.
template <typename T>
QFuture<T> toFuture(QCoro::Task<T> task) {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    // A detached coroutine: QCoro keeps its frame until it finishes, even though no Task object holds it.
    [](QCoro::Task<T> t, std::shared_ptr<QPromise<T>> p) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await t;
            } else {
                p->addResult(co_await t);
            }
        } catch (...) {
            p->setException(std::current_exception());
        }
        p->finish();
    }(std::move(task), promise);
    return future;
}

}  // namespace virel
