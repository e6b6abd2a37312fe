#pragma once

#include <QAnimationDriver>

#include <chrono>

namespace virel::test {

// Puts every Qt animation of the thread on a clock the test moves: while it is installed an animation advances
// only when the test sets a later time, never because the machine was fast or slow between two lines of a test.
class TestAnimationDriver : public QAnimationDriver {
  public:
    TestAnimationDriver() { install(); }
    ~TestAnimationDriver() override { uninstall(); }
    TestAnimationDriver(const TestAnimationDriver&) = delete;
    TestAnimationDriver& operator=(const TestAnimationDriver&) = delete;

    qint64 elapsed() const override { return now_.count(); }

    // Moves the clock forward (never back) and lets the running animations take one step to it.
    void setTime(std::chrono::milliseconds now) {
        if (now <= now_) return;
        now_ = now;
        advance();
    }

  private:
    std::chrono::milliseconds now_{0};
};

}  // namespace virel::test
