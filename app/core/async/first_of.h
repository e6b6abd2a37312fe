#pragma once

#include "app/core/async/cancel_source.h"
#include "app/core/async/race_clock.h"
#include "app/core/async/task_future.h"
#include "app/core/errors/virel_exception.h"

#include <QFuture>
#include <QFutureWatcher>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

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

// One race, on the thread that awaits it. The work's outcome arrives through one watcher of its future, on that
// thread, and resumes the waiting coroutine there directly; the limit is a deadline on the thread's RaceClock.
// No promise of its own, no timer object.
template <typename T>
struct RaceState {
    bool settled = false;
    std::coroutine_handle<> waiter;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::optional<RaceClock::Deadline> deadline;
    QMetaObject::Connection cancelConnection;

    // A cancel or a limit decides the race at once, so that a result arriving later in the same turn loses, but
    // the waiting coroutine resumes from the event loop: resumed inside cancel(), it would run on in the middle
    // of its caller's own work.
    void settleError(std::exception_ptr e, const std::shared_ptr<RaceState>& self) {
        if (settled) return;
        error = std::move(e);
        settled = true;
        forgetLimits();
        QMetaObject::invokeMethod(
            &RaceClock::ofThisThread(), [self] { self->resumeWaiter(); }, Qt::QueuedConnection);
    }
    void settleFrom(QFuture<T> done) {
        if (settled) return;
        try {
            done.waitForFinished();  // rethrows the work's exception
            // A promise dropped unfinished (its job thrown away) leaves a cancelled future without a result:
            // reading it would crash, and a void one would look like success.
            bool abandoned = done.isCanceled();
            if constexpr (!std::is_void_v<T>) abandoned = abandoned && done.resultCount() == 0;
            if (abandoned) {
                error = std::make_exception_ptr(cancelledError());
            } else if constexpr (!std::is_void_v<T>) {
                value.emplace(done.result());
            }
        } catch (...) {
            error = std::current_exception();
        }
        // The copy of the value in the future's result store goes now, not when the event loop next drops the
        // posted call that holds the future: the caller then frees the result where it drops its own copy, and
        // a large one is not freed later beside the next statement, into the memory of the connection's thread
        // while that thread builds the next result.
        done = QFuture<T>();
        finishUp();
    }
    void finishUp() {
        settled = true;
        forgetLimits();
        resumeWaiter();
    }
    void forgetLimits() {
        if (deadline) RaceClock::ofThisThread().remove(*deadline);
        deadline.reset();
        QObject::disconnect(cancelConnection);
    }
    // The resumed coroutine may end the race and free what holds this state: nothing touches it afterwards.
    void resumeWaiter() {
        if (waiter) std::exchange(waiter, {}).resume();
    }
};

template <typename T>
struct RaceAwaiter {
    std::shared_ptr<RaceState<T>> state;
    // A race whose coroutine is destroyed while it waits (its task dropped) resumes nothing later.
    ~RaceAwaiter() {
        if (state) state->waiter = {};
    }
    bool await_ready() const noexcept { return state->settled; }
    void await_suspend(std::coroutine_handle<> waiting) noexcept { state->waiter = waiting; }
    void await_resume() const noexcept {}
};

// Hands the work's outcome to the race on the racing thread once the work ends, however the race went. The
// watcher's connection holds the state until then; the work must not be given to another race (awaiting it
// elsewhere with co_await is fine).
//
// A watcher, not a continuation (QFuture::then): Qt 6.4 runs a continuation twice when the work finishes on its
// own thread while then() attaches the continuation here. then() finds the work finished, runs the continuation
// and keeps it, and the finishing thread then runs the kept one again, on a promise it has already moved from,
// and crashes. A quick job on a worker that is awake finishes that soon. A watcher hears of the end through
// events that are posted under the future's own lock, also when the work ended before the watcher came, and
// always from the event loop, so that a cancel of the same turn wins.
template <typename T>
void watchOutcome(QFuture<T> work, const std::shared_ptr<RaceState<T>>& state) {
    auto* watcher = new QFutureWatcher<T>();
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, state] {
        const std::shared_ptr<RaceState<T>> keep = state;
        QFuture<T> done = watcher->future();
        // Deleted here, in its own signal (Qt keeps this slot alive until it returns, and the watcher touches
        // nothing after the signal), not later: its copy of the future would keep the result in the future's
        // store until then, and a large result would be freed beside the next statement, into the memory of the
        // connection's thread while that thread builds the next result.
        delete watcher;
        keep->settleFrom(std::move(done));
    });
    watcher->setFuture(std::move(work));
}

}  // namespace detail

// Awaits the first of: the work's outcome, the time limit, the cancel source. Cancellation also wins over an
// outcome that arrived in the same turn of the event loop. The losing work keeps running and keeps its own
// state alive; its late result or error is dropped. Must be awaited on a thread with an event loop.
template <typename T>
QCoro::Task<T> firstOf(QFuture<T> work, RaceLimits limits) {
    auto state = std::make_shared<detail::RaceState<T>>();
    std::weak_ptr<detail::RaceState<T>> weak = state;

    if (limits.cancel) {
        if (limits.cancel->isCancelled()) {
            state->settleError(limits.onCancel(), state);
        } else {
            state->cancelConnection = QObject::connect(limits.cancel.get(), &CancelSource::cancelled,
                                                       limits.cancel.get(), [weak, make = limits.onCancel] {
                                                           if (auto s = weak.lock()) s->settleError(make(), s);
                                                       });
        }
    }
    if (limits.timeout && !state->settled) {
        state->deadline = detail::RaceClock::ofThisThread().add(*limits.timeout, [weak, make = limits.onTimeout] {
            if (auto s = weak.lock()) s->settleError(make(), s);
        });
    }
    if (!state->settled) detail::watchOutcome(std::move(work), state);

    detail::RaceAwaiter<T> settled{state};
    co_await settled;
    if (limits.cancel && limits.cancel->isCancelled()) std::rethrow_exception(limits.onCancel());
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>) co_return std::move(*state->value);
}

template <typename T>
QCoro::Task<T> firstOf(QCoro::Task<T> work, RaceLimits limits) {
    return firstOf(toFuture(std::move(work)), std::move(limits));
}

}  // namespace virel
