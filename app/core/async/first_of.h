#pragma once

#include "app/core/async/cancel_source.h"
#include "app/core/async/race_clock.h"
#include "app/core/async/task_future.h"
#include "app/core/errors/virel_exception.h"

#include <QFuture>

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

// One race, on the thread that awaits it. The work's outcome arrives through one continuation of its future,
// posted to that thread, and resumes the waiting coroutine there directly; the limit is a deadline on the
// thread's RaceClock. No watcher, no promise of its own, no timer object.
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

// Posts the work's outcome to the racing thread once the work ends, however the race went. The continuation
// holds the state until then; a work future takes one continuation, so the work must not be given to another
// race or continuation (awaiting it elsewhere with co_await is fine).
template <typename T>
void postOutcome(QFuture<T> work, const std::shared_ptr<RaceState<T>>& state) {
    RaceClock* clock = &RaceClock::ofThisThread();
    // Posted even when the work is done already or ends on this thread, so that a cancel of the same turn wins.
    auto post = [clock, state](QFuture<T> done) {
        QMetaObject::invokeMethod(
            clock, [state, done]() mutable { state->settleFrom(std::exchange(done, QFuture<T>())); },
            Qt::QueuedConnection);
    };
    // A future cancelled without an error (its promise dropped unfinished) skips the continuation; onCanceled
    // catches that one, and ends the race as cancelled instead of reading a result that was never made.
    work.then(QtFuture::Launch::Sync, post).onCanceled([clock, state] {
        QMetaObject::invokeMethod(
            clock, [state] { state->settleError(std::make_exception_ptr(cancelledError()), state); },
            Qt::QueuedConnection);
    });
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
    if (!state->settled) detail::postOutcome(std::move(work), state);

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
