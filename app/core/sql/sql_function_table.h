#pragma once

#include "app/core/sql/sql_dialect.h"

#include <QStringView>

#include <span>

namespace virel {

// Why calling a function makes a statement dangerous although the statement itself only reads.
enum class SqlFunctionEffect {
    serverFiles,    // reads, lists or writes files on the database server
    largeObjects,   // creates, changes or removes large objects (or moves them to and from server files)
    sequences,      // moves a sequence
    otherSessions,  // cancels or ends other sessions, or sends them notifications
    serverState,    // configuration, logs, WAL, backups, recovery, statistics, collations, memory dumps
    replication,    // replication slots and origins
    locks,          // advisory locks that outlive the statement
    settings,       // changes session settings, among them the client encoding and read-only mode
    runsSqlText,    // runs SQL given as text, where a listed call can hide split across strings
    secondSession,  // runs SQL on another connection (dblink)
    catalogWrites,  // writes the system catalogue or indexes directly
    stalls,         // holds the connection for as long as the caller likes
};

struct SqlFunctionRule {
    const char* name;  // lower case
    SqlFunctionEffect effect;
    bool postgres;
    bool mysql;
    // The rule covers every function whose name starts with name.
    bool prefix = false;
    // A name that older servers have (renamed or dropped since): not in the current server's catalogue.
    bool olderServers = false;
};

// Functions with effects outside the statement that calls them. A call of one of them (its name, quoted or
// not, schema-qualified or not, followed by an opening parenthesis) makes a statement dangerous. The
// PostgreSQL entries come from the installed server's own catalogue (volatile functions in pg_catalog that are
// not plain reads, and those of the contrib extensions that run SQL given as text or touch server files); a
// server test checks the table against that catalogue.
std::span<const SqlFunctionRule> dangerousSqlFunctions();

// The rule for a function name (compared ignoring ASCII letter case), or null.
const SqlFunctionRule* dangerousSqlFunction(QStringView name, SqlDialect dialect);

}  // namespace virel
