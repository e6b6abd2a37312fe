#pragma once

#include "app/core/async/cancel_source.h"
#include "app/core/async/first_of.h"
#include "app/core/errors/virel_exception.h"

#include <QFuture>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <utility>

namespace virel {

// The cancellation token of one database operation. The screen makes one per operation and cancels it when
// the user stops or starts another; the adapters race their work against it. Copies share one token.
class QueryCancelToken {
  public:
    QueryCancelToken();
    // A token that nobody holds, for a statement whose caller passed none: never cancelled, and it makes no
    // cancel source (a QObject, and a connection in every race it enters). Its source() is null.
    static QueryCancelToken none() { return QueryCancelToken(nullptr); }

    // Later calls do nothing.
    void cancel() const;
    bool isCancelled() const;
    const std::shared_ptr<CancelSource>& source() const { return source_; }

    // The work's result, unless the token is cancelled first (cancelledError(): VirelException "已取消", code
    // cancelled) or the time runs out first (VirelException timeoutMessage, code timeout). Cancellation also wins
    // over a result or an error that arrives in the same turn of the event loop. The work is not stopped: it keeps
    // its own state alive and its late result or error is dropped. Await on the thread that owns the token.
    template <typename T>
    static QCoro::Task<T> race(const QueryCancelToken& token, QFuture<T> work, std::chrono::milliseconds timeout,
                               const QString& timeoutMessage) {
        return firstOf(std::move(work), limits(token, timeout, timeoutMessage));
    }
    template <typename T>
    static QCoro::Task<T> race(const QueryCancelToken& token, QCoro::Task<T> work, std::chrono::milliseconds timeout,
                               const QString& timeoutMessage) {
        return firstOf(std::move(work), limits(token, timeout, timeoutMessage));
    }

  private:
    explicit QueryCancelToken(std::shared_ptr<CancelSource> source) : source_(std::move(source)) {}
    static RaceLimits limits(const QueryCancelToken& token, std::chrono::milliseconds timeout,
                             const QString& timeoutMessage);

    std::shared_ptr<CancelSource> source_;
};

}  // namespace virel
