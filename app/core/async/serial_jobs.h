#pragma once

#include "app/core/async/promise_job.h"

#include <QFuture>
#include <QPromise>

#include <functional>
#include <memory>
#include <type_traits>

namespace virel {

// Jobs that run on the shared pool one after the other, in the order they were submitted, never two at once.
// The queue owns its state through shared ownership: jobs already submitted still run after the SerialJobs
// object is gone, and the pool lets them finish at exit.
//
// (Chaining QFuture continuations with QtFuture::Launch::Async did the same, but with Qt 6.4 a continuation
// attached on one thread while the previous future finished on a pool thread now and then ran a second time,
// from its moved-from state, and crashed in QPromise::start.)
class SerialJobs {
  public:
    SerialJobs();

    template <typename F>
    auto submit(F job) -> QFuture<std::invoke_result_t<F&>> {
        using R = std::invoke_result_t<F&>;
        auto promise = std::make_shared<QPromise<R>>();
        // Started at once, as a worker's: a future never started counts as done for a blocking wait.
        promise->start();
        QFuture<R> future = promise->future();
        enqueue([promise, job = std::move(job)]() mutable { detail::settlePromise(*promise, job); });
        return future;
    }

    struct State;

  private:
    void enqueue(std::function<void()> job);

    std::shared_ptr<State> state_;
};

}  // namespace virel
