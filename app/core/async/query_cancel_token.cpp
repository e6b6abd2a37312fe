/*
 * Raises and reads a cancel flag shared by token copies, and packs it with a timeout into the
 * limits of a race.
 */
#include "app/core/async/query_cancel_token.h"

namespace virel {

QueryCancelToken::QueryCancelToken() : source_(std::make_shared<CancelSource>()) {}

void QueryCancelToken::cancel() const {
    // Null for a token from none(), so cancelling it does nothing.
    if (source_) source_->cancel();
}

bool QueryCancelToken::isCancelled() const { return source_ && source_->isCancelled(); }

RaceLimits QueryCancelToken::limits(const QueryCancelToken& token, std::chrono::milliseconds timeout,
                                    const QString& timeoutMessage) {
    RaceLimits l;
    l.timeout = timeout;
    // Captures the message by value, since the timeout can fire after the caller's string is gone.
    l.onTimeout = [timeoutMessage] {
        return std::make_exception_ptr(VirelException(timeoutMessage, QStringLiteral("timeout")));
    };
    l.cancel = token.source_;
    return l;
}

}  // namespace virel
