#pragma once

#include <QBasicTimer>
#include <QObject>

#include <chrono>
#include <functional>
#include <map>
#include <utility>

namespace virel::detail {

// The deadlines of every race awaited on one thread, kept by one timer, and the object the outcomes of their
// work are posted to. A statement used to make a QTimer of its own (a QObject, registered and unregistered with
// the event loop for a limit that almost never passes); here a new deadline touches the timer only when it falls
// before the one the timer waits for, so a connection's statements, each with the same limit, arm it about once
// per limit.
class RaceClock : public QObject {
  public:
    using Clock = std::chrono::steady_clock;
    // Ordered by time, then by the order they were added.
    using Deadline = std::pair<Clock::time_point, quint64>;

    // The clock of the calling thread, made on first use; it lives as long as the thread.
    static RaceClock& ofThisThread();

    // expire runs on this thread once the limit has passed, unless the deadline is removed first.
    Deadline add(std::chrono::milliseconds limit, std::function<void()> expire);
    // A deadline already passed or removed is ignored.
    void remove(const Deadline& deadline) { deadlines_.erase(deadline); }

  protected:
    void timerEvent(QTimerEvent* event) override;

  private:
    void armFor(Clock::time_point when);

    std::map<Deadline, std::function<void()>> deadlines_;
    // QBasicTimer, not QTimer: stopped as the thread ends, after its event dispatcher is gone, it stays quiet.
    QBasicTimer timer_;
    Clock::time_point armedFor_;
    quint64 added_ = 0;
};

}  // namespace virel::detail
