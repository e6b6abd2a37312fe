#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace virel {

// A pending timer of a SessionClock. Destroying it cancels it.
class SessionTimer {
  public:
    virtual ~SessionTimer() = default;
    virtual void cancel() = 0;
};

// Where the session layer's timers come from, so that tests can run minutes of timers in no time. Every
// callback runs on the thread that started the timer, never after the timer was cancelled or destroyed.
class SessionClock {
  public:
    virtual ~SessionClock() = default;
    virtual std::unique_ptr<SessionTimer> singleShot(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    virtual std::unique_ptr<SessionTimer> periodic(std::chrono::milliseconds interval, std::function<void()> fire) = 0;
};

// Qt timers of the event loop.
std::shared_ptr<SessionClock> qtSessionClock();

}  // namespace virel
