#pragma once

#include "app/core/async/cancel_source.h"
#include "app/core/async/task_future.h"
#include "app/core/errors/virel_exception.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QTimer>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace virel {

struct RaceLimits {
    // No limit when empty.
    std::optional<std::chrono::milliseconds> timeout;
    // The error raised when the limit passes first.
    std::function<std::exception_ptr()> onTimeout = [] {
        return std::make_exception_ptr(VirelException(QStringLiteral("timeout"), QStringLiteral("timeout")));
    };
    std::shared_ptr<CancelSource> cancel;
    std::function<std::exception_ptr()> onCancel = [] { return std::make_exception_ptr(cancelledError()); };
};

namespace detail {

template <typename T>
struct RaceState {
    QPromise<T> promise;
    bool settled = false;
    std::unique_ptr<QTimer> timer;
    QMetaObject::Connection cancelConnection;

    void settleError(std::exception_ptr e) {
        if (settled) return;
        settled = true;
        promise.setException(e);
        finishUp();
    }
    void settleFrom(QFuture<T> done) {
        if (settled) return;
        settled = true;
        try {
            done.waitForFinished();  // rethrows the work's exception
            // A promise dropped unfinished (its job thrown away) leaves a cancelled future without a result:
            // reading it would crash, and a void one would look like success.
            bool abandoned = done.isCanceled();
            if constexpr (!std::is_void_v<T>) abandoned = abandoned && done.resultCount() == 0;
            if (abandoned) {
                promise.setException(std::make_exception_ptr(cancelledError()));
            } else if constexpr (!std::is_void_v<T>) {
                promise.addResult(done.result());
            }
        } catch (...) {
            promise.setException(std::current_exception());
        }
        finishUp();
    }
    void finishUp() {
        promise.finish();
        if (timer) timer->stop();
        QObject::disconnect(cancelConnection);
    }
};

}  // namespace detail

// Awaits the first of: the work's outcome, the time limit, the cancel source. Cancellation also wins over an
// outcome that arrived in the same turn of the event loop. The losing work keeps running and keeps its own
// state alive; its late result or error is dropped. Must be awaited on a thread with an event loop.
template <typename T>
QCoro::Task<T> firstOf(QFuture<T> work, RaceLimits limits) {
    auto state = std::make_shared<detail::RaceState<T>>();
    state->promise.start();
    QFuture<T> outcome = state->promise.future();
    std::weak_ptr<detail::RaceState<T>> weak = state;

    if (limits.cancel) {
        if (limits.cancel->isCancelled()) {
            state->settleError(limits.onCancel());
        } else {
            state->cancelConnection = QObject::connect(limits.cancel.get(), &CancelSource::cancelled,
                                                       limits.cancel.get(), [weak, make = limits.onCancel] {
                                                           if (auto s = weak.lock()) s->settleError(make());
                                                       });
        }
    }
    if (limits.timeout && !state->settled) {
        state->timer = std::make_unique<QTimer>();
        state->timer->setSingleShot(true);
        QObject::connect(state->timer.get(), &QTimer::timeout, [weak, make = limits.onTimeout] {
            if (auto s = weak.lock()) s->settleError(make());
        });
        state->timer->start(*limits.timeout);
    }
    if (!state->settled) {
        // The watcher holds the state until the work ends, however the race went.
        auto* watcher = new QFutureWatcher<T>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, [watcher, state, work] {
            watcher->deleteLater();
            state->settleFrom(work);
        });
        watcher->setFuture(work);
    }

    const auto cancelWins = [&] { return limits.cancel && limits.cancel->isCancelled(); };
    if constexpr (std::is_void_v<T>) {
        try {
            co_await outcome;
        } catch (...) {
            if (cancelWins()) std::rethrow_exception(limits.onCancel());
            throw;
        }
        if (cancelWins()) std::rethrow_exception(limits.onCancel());
    } else {
        std::optional<T> value;
        try {
            value.emplace(co_await outcome);
        } catch (...) {
            if (cancelWins()) std::rethrow_exception(limits.onCancel());
            throw;
        }
        if (cancelWins()) std::rethrow_exception(limits.onCancel());
        co_return std::move(*value);
    }
}

template <typename T>
QCoro::Task<T> firstOf(QCoro::Task<T> work, RaceLimits limits) {
    return firstOf(toFuture(std::move(work)), std::move(limits));
}

}  // namespace virel
