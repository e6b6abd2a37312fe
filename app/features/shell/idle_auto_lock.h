#pragma once

#include "app/core/di/provider_container.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace virel {

struct IdleAutoLockOptions {
    using Clock = std::chrono::system_clock;
    // The wall clock: a clock moved forward counts as idle time.
    std::function<Clock::time_point()> now = &Clock::now;
    // The period of the idle check; zero leaves the check to the caller of tick().
    std::chrono::milliseconds tickInterval{15'000};
};

// Locks the vault after autoLockMinutes without activity (0 or less: never), through VaultLocker. Wraps the
// main window: every mouse button press, touch or pen press and wheel turn, every key press, and every text
// that an input method composes or commits, in any window of the application (dialogs included), counts as
// activity. Typing counts even where a control takes the key itself: a user who types only must not be locked
// out mid-work. The idle time also restarts when the vault becomes unlocked and when the application becomes
// active again.
//
// When the application quits, the database is disposed right away, which seals it, synchronously, because the
// event loop is ending. UI thread only.
class IdleAutoLock : public QObject {
  public:
    using Clock = IdleAutoLockOptions::Clock;

    IdleAutoLock(ProviderContainer& container, QWidget* window, IdleAutoLockOptions options = {});
    ~IdleAutoLock() override;

    // One idle check: locks when the vault is unlocked, auto-lock is on and the idle time has reached the limit.
    // Never fails; errors are logged.
    QCoro::Task<void> tick();
    Clock::time_point lastActivity() const { return lastActivity_; }
    QWidget* window() const { return window_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void bump() { lastActivity_ = now_(); }

    ProviderContainer& container_;
    QPointer<QWidget> window_;
    std::function<Clock::time_point()> now_;
    Clock::time_point lastActivity_;
    QTimer timer_;
};

}  // namespace virel
