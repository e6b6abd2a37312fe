/*
 * Implements the session clock with Qt timers. Each request creates a timer that is already
 * running and belongs to the caller, who must keep the returned pointer for as long as the
 * callback is wanted.
 */
#include "app/application/sessions/session_clock.h"

#include <QObject>
#include <QTimer>

namespace virel {
namespace {

class QtSessionTimer : public SessionTimer {
  public:
    QtSessionTimer(std::chrono::milliseconds interval, bool singleShot, std::function<void()> fire) {
        timer_.setSingleShot(singleShot);
        // Coarse timers may drift by about five percent of the interval, in exchange for fewer
        // wakeups.
        timer_.setTimerType(Qt::CoarseTimer);
        // The timer is its own context object, so the connection and the stored callback go away
        // with it.
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(fire));
        timer_.start(interval);
    }
    void cancel() override { timer_.stop(); }

  private:
    QTimer timer_;
};

class QtSessionClock : public SessionClock {
  public:
    std::unique_ptr<SessionTimer> singleShot(std::chrono::milliseconds delay, std::function<void()> fire) override {
        return std::make_unique<QtSessionTimer>(delay, true, std::move(fire));
    }
    std::unique_ptr<SessionTimer> periodic(std::chrono::milliseconds interval, std::function<void()> fire) override {
        return std::make_unique<QtSessionTimer>(interval, false, std::move(fire));
    }
};

}  // namespace

std::shared_ptr<SessionClock> qtSessionClock() { return std::make_shared<QtSessionClock>(); }

}  // namespace virel
