/*
 * Merges bursts of requests into spaced callbacks: request() arms at most one pending call through
 * the schedule, and tick() clears the flag, stamps the time and runs the callback. The next delay
 * is measured from that stamp.
 */
#include "app/features/ssh/frame_clock.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace virel {

std::chrono::nanoseconds FrameClock::displayInterval() {
    double hz = 60.0;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const double reported = screen->refreshRate();
        // Some platforms report 0 or nonsense; a terminal gains nothing from more than 240 frames a second.
        if (std::isfinite(reported) && reported >= 20.0) hz = std::min(reported, 240.0);
    }
    // At 60 Hz this is 16,666,666 ns, the fraction cut off.
    return std::chrono::nanoseconds(static_cast<qint64>(1e9 / hz));
}

FrameClock::FrameClock(std::function<void()> onFrame, QObject* parent, std::chrono::nanoseconds interval, Clock clock,
                       Schedule schedule)
    : QObject(parent),
      onFrame_(std::move(onFrame)),
      interval_(interval),
      clock_(std::move(clock)),
      schedule_(std::move(schedule)) {
    if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
    if (!schedule_) {
        schedule_ = [this](std::chrono::nanoseconds delay, std::function<void()> call) {
            // Rounded up, 16.67 ms to 17 ms, since rounding down would fire before the interval
            // has passed.
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay);
            QTimer::singleShot(ms, Qt::PreciseTimer, this, std::move(call));
        };
    }
}

void FrameClock::request() {
    if (pending_) return;
    pending_ = true;
    std::chrono::nanoseconds delay{0};
    if (ranBefore_) {
        const auto since = clock_() - lastFrame_;
        if (since < interval_) delay = interval_ - since;
    }
    // An injected schedule may still hold the call after the clock is deleted.
    QPointer<FrameClock> self(this);
    schedule_(delay, [self] {
        if (self) self->tick();
    });
}

void FrameClock::tick() {
    if (!pending_) return;
    // Cleared before the callback, so that a request() made inside onFrame_ arms the next frame
    // instead of being dropped.
    pending_ = false;
    ranBefore_ = true;
    lastFrame_ = clock_();
    ++frames_;
    if (onFrame_) onFrame_();
}

}  // namespace virel
