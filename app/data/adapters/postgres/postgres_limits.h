#pragma once

#include <chrono>

namespace virel {

// The time limits of the PostgreSQL adapter. Tests shorten them; the program uses the defaults.
struct PostgresLimits {
    // The client's own statement time-out (SQL tab, browsing, catalogue).
    std::chrono::milliseconds statementTimeout{60000};
    // The race around a SQL tab statement, a little past the statement time-out so that the client's own
    // time-out, which also cancels the statement on the server, normally comes first.
    std::chrono::milliseconds queryLimit{62000};
    // The race around a catalogue or browse statement.
    std::chrono::milliseconds catalogueLimit{60000};
    // The full health check: "SELECT 1" with its own time-out, inside an outer limit.
    std::chrono::milliseconds pingStatementTimeout{3000};
    std::chrono::milliseconds pingLimit{4000};
    // Opening a connection, so that the reconnect after an interrupt, which nobody else bounds, ends.
    std::chrono::milliseconds connectTimeout{25000};
};

}  // namespace virel
