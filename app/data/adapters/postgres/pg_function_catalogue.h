#pragma once

#include "app/core/sql/sql_read_only_verdict.h"
#include "app/data/adapters/postgres/postgres_connection.h"
#include "app/data/adapters/postgres/postgres_limits.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace virel {

// Reads the function names of the connection's database (pg_proc, every schema) for read-only mode's
// judgement and keeps them on the connection. A failure is logged and leaves the connection without a
// catalogue, so that read-only mode refuses every call. Never fails.
QCoro::Task<void> pgReadFunctionCatalogue(std::shared_ptr<PostgresConnection> connection, PostgresLimits limits);

// Whether a text run outside read-only mode may have made, dropped or changed functions (a CREATE, DROP or
// ALTER anywhere in it), so that the catalogue is read again.
bool pgMayChangeFunctions(const QString& sql);

}  // namespace virel
