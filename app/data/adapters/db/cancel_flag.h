#pragma once

#include "app/core/async/query_cancel_token.h"

#include <atomic>
#include <memory>

namespace virel {

// A flag that is set once the token is cancelled, for a connection's thread to read while it converts rows.
// The token itself is a QObject of the UI thread and must not be kept (or freed) by a job on another thread.
std::shared_ptr<const std::atomic<bool>> cancelFlag(const QueryCancelToken& token);

}  // namespace virel
