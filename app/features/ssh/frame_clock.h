#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>

namespace virel {

// Runs a callback at most once per display frame, however often it is asked for in between: output that
// arrives in many small pieces in one frame repaints once. A request right after a quiet spell is served at
// once (on the next turn of the event loop); the next one waits until a frame interval has passed since.
//
// On the UI thread. The clock and the timer are injectable so tests can step time themselves.
class FrameClock : public QObject {
    Q_OBJECT
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Calls the function once after the delay; the default is a single-shot timer owned by the clock.
    using Schedule = std::function<void(std::chrono::nanoseconds delay, std::function<void()> call)>;

    // The frame interval of the screen refresh rate (60 Hz when the platform reports none).
    static std::chrono::nanoseconds displayInterval();

    explicit FrameClock(std::function<void()> onFrame, QObject* parent = nullptr,
                        std::chrono::nanoseconds interval = displayInterval(), Clock clock = {},
                        Schedule schedule = {});

    // Asks for one frame; repeated requests before it runs are the same frame.
    void request();
    bool isPending() const { return pending_; }
    std::chrono::nanoseconds interval() const { return interval_; }
    // How many frames ran.
    quint64 frames() const { return frames_; }

  private:
    void tick();

    std::function<void()> onFrame_;
    std::chrono::nanoseconds interval_;
    Clock clock_;
    Schedule schedule_;
    bool pending_ = false;
    bool ranBefore_ = false;
    std::chrono::steady_clock::time_point lastFrame_;
    quint64 frames_ = 0;
};

}  // namespace virel
