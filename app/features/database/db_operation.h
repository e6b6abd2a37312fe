#pragma once

#include "app/application/sessions/session_clock.h"
#include "app/core/async/query_cancel_token.h"

#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace virel {

// The ticket of one started operation: its token and its sequence number.
struct DbOpTicket {
    QueryCancelToken token;
    int number = 0;
};

// The database screen's operations, one at a time: a sequence number that a newer operation or the stop button
// moves on, so that an older operation's end changes nothing; the current operation's cancel token; when it
// started, its label and the elapsed time that a 200 ms ticker refreshes while the screen is active. It holds no
// widget: the screen rebuilds from it after every change it makes.
class DbOperation {
  public:
    static constexpr std::chrono::milliseconds kTick{200};
    // From 2 whole seconds on the busy banner turns amber.
    static constexpr std::chrono::milliseconds kSlow{2000};

    // now: a monotonic time; timers: where the ticker comes from. onTick runs at every tick of the current
    // operation, after the elapsed time moved.
    struct Clock {
        std::shared_ptr<SessionClock> timers;
        std::function<std::chrono::milliseconds()> now;
    };
    // Qt's timers and the steady clock.
    static Clock systemClock();

    DbOperation(Clock clock, bool active, std::function<void()> onTick);
    ~DbOperation();
    DbOperation(const DbOperation&) = delete;
    DbOperation& operator=(const DbOperation&) = delete;

    // Cancels the current token, makes a new one, moves the number on, starts the time and (while active) the
    // ticker. It does not set the screen busy: the caller does that in its first rebuild.
    DbOpTicket begin(const QString& label);
    // Only for the current number: stops the ticker and the time, and forgets the token when it is this one.
    void end(const DbOpTicket& ticket);
    // The stop button's part: moves the number on (the running operation's outcome is then ignored), cancels and
    // forgets the token, stops the ticker and the time, and shows zero.
    void cancel();
    // Whether the operation may go on after a wait: its number is still the current one and its token is not
    // cancelled. (The screen checks first that it still lives.)
    bool isCurrent(const DbOpTicket& ticket) const { return ticket.number == seq_ && !ticket.token.isCancelled(); }
    bool isCurrentNumber(int number) const { return number == seq_; }

    // Inactive: the ticker stops (the time shown freezes). Active again while an operation runs: a new ticker,
    // and the time shown catches up at once.
    void setActive(bool active);
    bool isActive() const { return active_; }
    // Cancels the ticker and the token; interrupts nothing.
    void dispose();

    int sequence() const { return seq_; }
    const std::optional<QueryCancelToken>& token() const { return token_; }
    bool isTicking() const { return ticker_ != nullptr; }
    bool isTiming() const { return since_.has_value(); }
    std::chrono::milliseconds elapsed() const { return elapsed_; }
    const QString& label() const { return label_; }

    // "<ms>ms" below a second, "<s.d>s" below a minute (cut, never rounded up: 59999 ms read 59.9s), then
    // "<m>m <s>s".
    static QString formatElapsed(std::chrono::milliseconds elapsed);
    // A VirelException with code cancelled, or any error whose text holds "已取消".
    static bool isCancelledError(const std::exception_ptr& error);

  private:
    void startTicker();
    void tick();

    Clock clock_;
    bool active_;
    std::function<void()> onTick_;
    int seq_ = 0;
    std::optional<QueryCancelToken> token_;
    std::unique_ptr<SessionTimer> ticker_;
    std::optional<std::chrono::milliseconds> since_;
    std::chrono::milliseconds elapsed_{0};
    QString label_ = QStringLiteral("处理中");
};

}  // namespace virel
