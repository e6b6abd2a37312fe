/*
 * Lets a test drive timers by hand, without waiting on real time. Both kinds of timer go through
 * add, which shares one Entry between the clock's list and the handle given to the caller, so a
 * cancel through the handle is seen by the next pass of the loop in advance. That loop runs the
 * callbacks on the calling thread.
 */
#pragma once

#include "app/application/sessions/session_clock.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace virel::test {

// A clock whose time moves only when the test says so; due timers fire in time order, each at its own time.
class FakeSessionClock : public SessionClock {
  public:
    using ms = std::chrono::milliseconds;

    std::unique_ptr<SessionTimer> singleShot(ms delay, std::function<void()> fire) override {
        return add(delay, ms{0}, std::move(fire));
    }
    std::unique_ptr<SessionTimer> periodic(ms interval, std::function<void()> fire) override {
        return add(interval, interval, std::move(fire));
    }

    ms now() const { return now_; }
    // Moves the time forward, firing every timer that falls due on the way.
    void advance(ms by) {
        const ms target = now_ + by;
        for (;;) {
            std::erase_if(entries_, [](const auto& e) { return e->cancelled; });
            // Of entries due at the same time the first added wins, since min_element returns the
            // first smallest.
            auto next = std::min_element(entries_.begin(), entries_.end(),
                                         [](const auto& a, const auto& b) { return a->due < b->due; });
            if (next == entries_.end() || (*next)->due > target) break;
            std::shared_ptr<Entry> entry = *next;
            // Set before the callback runs, so a timer it starts counts from this moment. From 0,
            // a 10 ms periodic timer advanced by 25 ms fires at 10 and 20, and the clock ends at
            // 25.
            now_ = entry->due;
            if (entry->interval.count() > 0) {
                entry->due += entry->interval;
            } else {
                entry->cancelled = true;
            }
            std::function<void()> fire = entry->fire;
            fire();
        }
        now_ = target;
    }
    int pendingTimers() const {
        return int(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e->cancelled; }));
    }

  private:
    struct Entry {
        ms due;
        ms interval;
        std::function<void()> fire;
        bool cancelled = false;
    };
    class Timer : public SessionTimer {
      public:
        explicit Timer(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
        // Dropping the handle cancels the timer, so the caller keeps it for as long as the
        // callback is wanted.
        ~Timer() override { cancel(); }
        void cancel() override { entry_->cancelled = true; }

      private:
        std::shared_ptr<Entry> entry_;
    };

    std::unique_ptr<SessionTimer> add(ms delay, ms interval, std::function<void()> fire) {
        auto entry = std::make_shared<Entry>(Entry{now_ + delay, interval, std::move(fire)});
        entries_.push_back(entry);
        return std::make_unique<Timer>(entry);
    }

    ms now_{0};
    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace virel::test
