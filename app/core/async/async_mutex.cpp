#include "app/core/async/async_mutex.h"

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <deque>

namespace virel {

struct AsyncMutex::State {
    bool held = false;
    std::deque<std::shared_ptr<QPromise<void>>> waiting;

    // The lock passes straight to the next in line, so nobody can take it between a release and the resumption
    // of the coroutine that waited longest.
    void release() {
        if (waiting.empty()) {
            held = false;
            return;
        }
        std::shared_ptr<QPromise<void>> next = std::move(waiting.front());
        waiting.pop_front();
        next->finish();
    }

    static Lock hold(const std::shared_ptr<State>& state) {
        return Lock(std::shared_ptr<void>(state.get(), [state](void*) { state->release(); }));
    }
};

AsyncMutex::AsyncMutex() : state_(std::make_shared<State>()) {}

AsyncMutex::~AsyncMutex() = default;

bool AsyncMutex::isLocked() const { return state_->held; }

QCoro::Task<AsyncMutex::Lock> AsyncMutex::lock() {
    std::shared_ptr<State> state = state_;
    if (!state->held) {
        state->held = true;
        co_return State::hold(state);
    }
    auto turn = std::make_shared<QPromise<void>>();
    turn->start();
    state->waiting.push_back(turn);
    QFuture<void> handedOver = turn->future();
    co_await handedOver;
    co_return State::hold(state);
}

}  // namespace virel
