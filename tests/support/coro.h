#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace virel::test {

// Runs a task to completion on this thread's event loop and returns its value or rethrows its error.
// (QCoro::waitFor of QCoro 0.8 never returns when the task throws.)
template <typename T>
T await(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [](QCoro::Task<T> t, auto& result, std::exception_ptr& error, bool& done,
                     QEventLoop& loop) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await t;
                result.emplace(true);
            } else {
                result.emplace(co_await t);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner(std::move(task), result, error, done, loop);
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// Waits for a future the same way: its value, or its error rethrown.
template <typename T>
T await(QFuture<T> future) {
    auto awaiting = [](QFuture<T> f) -> QCoro::Task<T> { co_return co_await f; };
    return await(awaiting(std::move(future)));
}

inline void await(QFuture<void> future) {
    auto awaiting = [](QFuture<void> f) -> QCoro::Task<void> { co_await f; };
    await(awaiting(std::move(future)));
}

// Runs the event loop until pred() holds or the time passes; returns pred(). The loop sleeps until an event
// comes, and a timer wakes it every few milliseconds for a condition that another thread changes without an
// event: spinning on processEvents had kept a core busy for as long as a test waited, on a two-core machine
// half of it, slowing the very servers and threads the test waited for.
inline bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 30000) {
    QElapsedTimer t;
    t.start();
    QTimer wake;
    wake.start(5);
    while (!pred() && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return pred();
}

// Handles every event already posted, and those they post in turn, a bounded number of rounds: for checks
// that something did not happen, and for deferred work (layout, deletions) that must land before a grab.
inline void drainEvents() {
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

}  // namespace virel::test
