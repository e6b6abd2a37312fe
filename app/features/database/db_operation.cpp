/*
 * Keeps at most one operation current by number. begin() and cancel() both raise seq_ and cancel
 * the previous token, so a ticket from before no longer matches and its end() does nothing. The
 * start time is kept even while the screen is inactive; the ticker runs only while it is active
 * and reports through onTick_.
 */
#include "app/features/database/db_operation.h"

#include "app/core/errors/virel_exception.h"

namespace virel {

DbOperation::Clock DbOperation::systemClock() {
    return Clock{qtSessionClock(), [] {
                     return std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch());
                 }};
}

DbOperation::DbOperation(Clock clock, bool active, std::function<void()> onTick)
    : clock_(std::move(clock)), active_(active), onTick_(std::move(onTick)) {
    // The system clock is built only when a part is missing, and each missing part is filled
    // separately, so a caller may supply just one.
    const Clock system = (clock_.timers && clock_.now) ? Clock{} : systemClock();
    if (!clock_.timers) clock_.timers = system.timers;
    if (!clock_.now) clock_.now = system.now;
}

DbOperation::~DbOperation() { dispose(); }

DbOpTicket DbOperation::begin(const QString& label) {
    if (token_) token_->cancel();
    DbOpTicket ticket;
    ticket.number = ++seq_;
    token_ = ticket.token;
    since_ = clock_.now();
    elapsed_ = std::chrono::milliseconds{0};
    label_ = label;
    ticker_.reset();
    if (active_) startTicker();
    return ticket;
}

void DbOperation::end(const DbOpTicket& ticket) {
    // A superseded operation must not stop its successor's ticker: if ticket 3 ends after begin()
    // issued 4, nothing changes.
    if (ticket.number != seq_) return;
    ticker_.reset();
    since_.reset();
    if (token_ && token_->source() == ticket.token.source()) token_.reset();
}

void DbOperation::cancel() {
    // Raising the number without issuing a ticket leaves no operation current: cancelling 3 makes
    // seq_ 4, and the next begin() issues 5.
    ++seq_;
    if (token_) token_->cancel();
    token_.reset();
    ticker_.reset();
    since_.reset();
    elapsed_ = std::chrono::milliseconds{0};
}

void DbOperation::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    if (!active_) {
        ticker_.reset();
        return;
    }
    if (!since_) return;
    // The time shown is computed from the start, so it jumps to the real value at once.
    elapsed_ = clock_.now() - *since_;
    startTicker();
    if (onTick_) onTick_();
}

// Safe to repeat, as the destructor calls it again. It cancels the token without calling onTick_.
void DbOperation::dispose() {
    ticker_.reset();
    if (token_) token_->cancel();
    token_.reset();
}

void DbOperation::startTicker() {
    const int number = seq_;
    ticker_ = clock_.timers->periodic(kTick, [this, number] {
        // Besides dropping ticks of an older operation, this guards tick(), which dereferences
        // since_ unchecked.
        if (number != seq_ || !since_) return;
        tick();
    });
}

void DbOperation::tick() {
    elapsed_ = clock_.now() - *since_;
    if (onTick_) onTick_();
}

QString DbOperation::formatElapsed(std::chrono::milliseconds elapsed) {
    const qint64 ms = elapsed.count();
    if (ms < 1000) return QString::number(ms) + QStringLiteral("ms");
    if (ms < 60000) {
        // Tenths cut, not rounded: 1999 ms is still 1.9s and 59999 ms never reads 60.0s.
        const qint64 tenths = ms / 100;
        return QString::number(tenths / 10) + u'.' + QString::number(tenths % 10) + u's';
    }
    // Whole seconds, with the rest cut: 125900 ms gives 125 s, shown as "2m 5s".
    const qint64 seconds = ms / 1000;
    return QString::number(seconds / 60) + QStringLiteral("m ") + QString::number(seconds % 60) + u's';
}

// The error must not be null, because it is rethrown to find its type. A VirelException counts by
// its code or its text, anything else by its text alone.
bool DbOperation::isCancelledError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const VirelException& e) {
        return e.hasCode(QStringLiteral("cancelled")) || e.text().contains(QStringLiteral("已取消"));
    } catch (...) {
        return errorText(std::current_exception()).contains(QStringLiteral("已取消"));
    }
}

}  // namespace virel
