#pragma once

#include "app/core/async/query_cancel_token.h"

#include <QFuture>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace virel {

// The time limit of the catalogue and browse statements, and the texts of the limits that race a statement.
constexpr std::chrono::milliseconds catalogueStatementLimit{60000};
inline QString catalogueTimeoutMessage() { return QStringLiteral("查询超时（60s）"); }
inline QString queryTimeoutMessage() { return QStringLiteral("查询超时（60s），请缩小结果集或加条件"); }

// The shared wrapper of the catalogue and browse statements: the work's outcome, unless the token is cancelled
// first (VirelException "已取消", code cancelled) or the limit passes first (VirelException timeoutMessage, code
// timeout). Without a token nothing can cancel it, and no cancel source is made for it. The losing work keeps
// running on its connection; its late result is dropped.
template <typename T>
QCoro::Task<T> raceStatement(QFuture<T> work, std::optional<QueryCancelToken> token,
                             std::chrono::milliseconds limit = catalogueStatementLimit,
                             QString timeoutMessage = catalogueTimeoutMessage()) {
    return QueryCancelToken::race(token.value_or(QueryCancelToken::none()), std::move(work), limit, timeoutMessage);
}

}  // namespace virel
