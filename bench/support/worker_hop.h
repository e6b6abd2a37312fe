#pragma once

// A round trip from the UI thread to a worker thread and back, for the floors the database benchmarks print under
// their adapters: the work runs on the worker, its end is posted to the UI thread, and there it resumes the
// awaiting coroutine, which gets the work's exception, if any. No future, no race, no checks: what an adapter's
// call costs above such a trip around the same bare client work is the adapter's own.
//
//     WorkerHop hop{worker, [&] { ... }};
//     co_await hop;

#include "app/core/async/worker.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <exception>

namespace virel::bench {

template <typename Work>
struct WorkerHop {
    Worker& worker;
    Work work;
    std::exception_ptr failure{};

    bool await_ready() const noexcept { return false; }
    // The hop is a local of the awaiting coroutine: it outlives the job, which ends before the coroutine resumes.
    void await_suspend(std::coroutine_handle<> waiting) {
        QObject* ui = QCoreApplication::instance();
        worker.submit([this, ui, waiting] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            QMetaObject::invokeMethod(
                ui, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
        });
    }
    void await_resume() const {
        if (failure) std::rethrow_exception(failure);
    }
};

template <typename Work>
WorkerHop(Worker&, Work) -> WorkerHop<Work>;

}  // namespace virel::bench
