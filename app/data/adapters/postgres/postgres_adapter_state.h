#pragma once

// The adapter's own state and the helpers its operation files share; nothing outside the adapter includes this.

#include "app/core/async/query_cancel_token.h"
#include "app/data/adapters/db/db_connection_slot.h"
#include "app/data/adapters/db/db_endpoint.h"
#include "app/data/adapters/postgres/pg_statement.h"
#include "app/data/adapters/postgres/postgres_adapter.h"
#include "app/data/adapters/postgres/postgres_connection.h"

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <memory>
#include <optional>

namespace virel {

struct PostgresAdapter::State {
    PostgresLimits limits;
    std::shared_ptr<DbConnectionSlot<PostgresConnection>> slot =
        std::make_shared<DbConnectionSlot<PostgresConnection>>(QStringLiteral("PostgreSQL not connected"));
    // The last connect's parameters, for the reconnect after an interrupt.
    std::optional<DbEndpoint> endpoint;
};

namespace pg_adapter {

// A statement of the adapter's own with named parameters (@name), as positional text parameters. Fails with
// ArgumentError when a value holds a NUL character, which libpq's C strings would cut off there.
PgStatement namedStatement(const QString& sql, const QVariantMap& params);

// A flag that is set once the token is cancelled, for the connection's thread to read.
std::shared_ptr<const std::atomic<bool>> followCancel(const QueryCancelToken& token);

// A catalogue or browse statement (the shared "_run"): the client's statement time-out, raced against the token
// and the catalogue limit with the text "查询超时（60s）".
QCoro::Task<PgStatementResult> runCatalogue(std::shared_ptr<PostgresAdapter::State> state, PgStatement statement,
                                            QueryCancelToken token);

// The cell as an integer: null when it is none and is not a text that reads as one.
std::optional<qint64> cellInteger(const QVariant& cell);
// The cell as text; null for a null cell.
std::optional<QString> cellString(const QVariant& cell);

// The column list of a table (listColumns without its argument checks).
QCoro::Task<QList<DbColumnMeta>> readColumns(std::shared_ptr<PostgresAdapter::State> state, QString schema,
                                             QString table, QueryCancelToken token);

}  // namespace pg_adapter
}  // namespace virel
