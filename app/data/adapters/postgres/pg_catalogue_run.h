#pragma once

#include "app/core/async/query_cancel_token.h"
#include "app/data/adapters/postgres/pg_statement.h"
#include "app/data/adapters/postgres/postgres_adapter_state.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace virel {

// A catalogue or browse statement on the live connection (StateError "PostgreSQL not connected" without one):
// the client's statement time-out, raced against the token and the catalogue limit with the text
// "查询超时（60s）".
QCoro::Task<PgStatementResult> pgRunCatalogue(std::shared_ptr<PostgresAdapterState> state, PgStatement statement,
                                              QueryCancelToken token);

}  // namespace virel
