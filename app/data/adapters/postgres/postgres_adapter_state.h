#pragma once

#include "app/data/adapters/db/db_connection_slot.h"
#include "app/data/adapters/db/db_endpoint.h"
#include "app/data/adapters/postgres/postgres_connection.h"
#include "app/data/adapters/postgres/postgres_error.h"
#include "app/data/adapters/postgres/postgres_limits.h"

#include <memory>
#include <optional>

namespace virel {

// What a PostgresAdapter holds, shared with its operations still on their way, so that an adapter destroyed
// while they run leaves them nothing dangling.
struct PostgresAdapterState {
    PostgresLimits limits;
    std::shared_ptr<DbConnectionSlot<PostgresConnection>> slot =
        std::make_shared<DbConnectionSlot<PostgresConnection>>(postgresNotConnectedMessage());
    // The last connect's parameters, for the reconnect after an interrupt.
    std::optional<DbEndpoint> endpoint;
};

}  // namespace virel
