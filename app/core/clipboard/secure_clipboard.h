#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace virel {

// A copied secret clears itself from the system clipboard after a while, and at once when the vault locks or
// the program quits. Only the text this class put there is ever cleared: a clipboard the user has meanwhile
// filled with something else is left alone. Static state on the UI thread; a newer copy replaces the pending
// one.
class SecureClipboard {
  public:
    static constexpr std::chrono::milliseconds kTtl{30000};

    // Runs the callback once after the delay; by default a single-shot timer of the application. Tests install
    // one that fires on demand, so that expiry is tested without waiting for time. An empty one restores the
    // default.
    using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> callback)>;
    static void setScheduler(Scheduler scheduler);

    // Fails (and starts no timer) when the text cannot be put on the clipboard. ttl is for tests.
    static QCoro::Task<void> copyWithTtl(QString text, std::chrono::milliseconds ttl = kTtl);
    // Clears the pending secret now (the vault service calls this on lock). Never fails.
    static QCoro::Task<void> clearPending();

    // The synchronous core of clearPending, for shut-down paths that cannot await.
    static void clearPendingNow();
};

}  // namespace virel
