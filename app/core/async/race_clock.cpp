#include "app/core/async/race_clock.h"

#include <QTimerEvent>

namespace virel::detail {

RaceClock& RaceClock::ofThisThread() {
    thread_local RaceClock clock;
    return clock;
}

RaceClock::Deadline RaceClock::add(std::chrono::milliseconds limit, std::function<void()> expire) {
    const Deadline deadline{Clock::now() + limit, ++added_};
    deadlines_.emplace(deadline, std::move(expire));
    // A timer already set for an earlier time finds this deadline when it fires and sets itself again.
    if (!timer_.isActive() || deadline.first < armedFor_) armFor(deadline.first);
    return deadline;
}

void RaceClock::armFor(Clock::time_point when) {
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now());
    armedFor_ = when;
    timer_.start(static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0)), Qt::PreciseTimer, this);
}

void RaceClock::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    timer_.stop();
    // One at a time: an expiry resumes the coroutine that waited, which may add or remove deadlines.
    while (!deadlines_.empty() && deadlines_.begin()->first.first <= Clock::now()) {
        std::function<void()> expire = std::move(deadlines_.begin()->second);
        deadlines_.erase(deadlines_.begin());
        expire();
    }
    // An expiry may have armed the timer for a deadline it added, later than one still waiting.
    if (deadlines_.empty()) {
        timer_.stop();
    } else {
        armFor(deadlines_.begin()->first.first);
    }
}

}  // namespace virel::detail
