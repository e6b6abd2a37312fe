#include "app/core/sql/sql_function_table.h"

#include <QHash>
#include <QList>
#include <QString>

namespace virel {
namespace {

using E = SqlFunctionEffect;

constexpr SqlFunctionRule pg(const char* name, E effect) { return {name, effect, true, false}; }
constexpr SqlFunctionRule pgPrefix(const char* name, E effect) { return {name, effect, true, false, true}; }
constexpr SqlFunctionRule pgOlder(const char* name, E effect) { return {name, effect, true, false, false, true}; }
constexpr SqlFunctionRule my(const char* name, E effect) { return {name, effect, false, true}; }
constexpr SqlFunctionRule both(const char* name, E effect) { return {name, effect, true, true}; }

// Volatile functions of PostgreSQL 15's pg_catalog that do more than read (the rest of that list: clock,
// random numbers, sizes, status and statistics reads, trigger and access-method handlers that a statement
// cannot call), the functions of the contrib extensions adminpack (installed into pg_catalog), dblink,
// tablefunc and xml2 that reach outside the statement, and MySQL's and MariaDB's own.
constexpr SqlFunctionRule kRules[] = {
    // Server files. lo_import and lo_export move a server file into or out of a large object.
    pg("pg_read_file", E::serverFiles),
    pg("pg_read_file_old", E::serverFiles),
    pg("pg_read_binary_file", E::serverFiles),
    pg("pg_stat_file", E::serverFiles),
    pg("pg_ls_dir", E::serverFiles),
    pg("pg_ls_logdir", E::serverFiles),
    pg("pg_ls_waldir", E::serverFiles),
    pg("pg_ls_tmpdir", E::serverFiles),
    pg("pg_ls_archive_statusdir", E::serverFiles),
    pg("pg_ls_logicalmapdir", E::serverFiles),
    pg("pg_ls_logicalsnapdir", E::serverFiles),
    pg("pg_ls_replslotdir", E::serverFiles),
    pg("lo_import", E::serverFiles),
    pg("lo_export", E::serverFiles),
    pg("pg_file_write", E::serverFiles),
    pg("pg_file_rename", E::serverFiles),
    pg("pg_file_unlink", E::serverFiles),
    pg("pg_file_sync", E::serverFiles),
    pg("pg_logdir_ls", E::serverFiles),
    pgOlder("pg_file_read", E::serverFiles),
    pgOlder("pg_file_length", E::serverFiles),
    pgOlder("pg_logfile_rotate", E::serverState),
    my("load_file", E::serverFiles),

    // Large objects.
    pg("lo_from_bytea", E::largeObjects),
    pg("lo_put", E::largeObjects),
    pg("lo_unlink", E::largeObjects),
    pg("lo_create", E::largeObjects),
    pg("lo_creat", E::largeObjects),
    pg("lo_truncate", E::largeObjects),
    pg("lo_truncate64", E::largeObjects),
    pg("lowrite", E::largeObjects),

    // Sequences (MariaDB has NEXTVAL and SETVAL too).
    both("nextval", E::sequences),
    both("setval", E::sequences),

    // Other sessions.
    pg("pg_terminate_backend", E::otherSessions),
    pg("pg_cancel_backend", E::otherSessions),
    pg("pg_notify", E::otherSessions),

    // The server's configuration, logs, WAL, backups, recovery, statistics and collations.
    pg("pg_reload_conf", E::serverState),
    pg("pg_rotate_logfile", E::serverState),
    pg("pg_rotate_logfile_old", E::serverState),
    pg("pg_switch_wal", E::serverState),
    pgOlder("pg_switch_xlog", E::serverState),
    pg("pg_create_restore_point", E::serverState),
    pg("pg_backup_start", E::serverState),
    pg("pg_backup_stop", E::serverState),
    pgOlder("pg_start_backup", E::serverState),
    pgOlder("pg_stop_backup", E::serverState),
    pg("pg_promote", E::serverState),
    pg("pg_wal_replay_pause", E::serverState),
    pg("pg_wal_replay_resume", E::serverState),
    pgOlder("pg_xlog_replay_pause", E::serverState),
    pgOlder("pg_xlog_replay_resume", E::serverState),
    pg("pg_logical_emit_message", E::serverState),
    pg("pg_log_backend_memory_contexts", E::serverState),
    pg("pg_import_system_collations", E::serverState),
    pgPrefix("pg_stat_reset", E::serverState),

    // Replication slots and origins.
    pg("pg_create_physical_replication_slot", E::replication),
    pg("pg_create_logical_replication_slot", E::replication),
    pg("pg_copy_physical_replication_slot", E::replication),
    pg("pg_copy_logical_replication_slot", E::replication),
    pg("pg_drop_replication_slot", E::replication),
    pg("pg_replication_slot_advance", E::replication),
    pg("pg_logical_slot_get_changes", E::replication),
    pg("pg_logical_slot_get_binary_changes", E::replication),
    pgPrefix("pg_replication_origin_", E::replication),

    // Advisory locks: the session-level ones outlive the statement.
    pg("pg_advisory_lock", E::locks),
    pg("pg_advisory_lock_shared", E::locks),
    pg("pg_advisory_unlock", E::locks),
    pg("pg_advisory_unlock_shared", E::locks),
    pg("pg_advisory_unlock_all", E::locks),
    pg("pg_advisory_xact_lock", E::locks),
    pg("pg_advisory_xact_lock_shared", E::locks),
    pg("pg_try_advisory_lock", E::locks),
    pg("pg_try_advisory_lock_shared", E::locks),
    pg("pg_try_advisory_xact_lock", E::locks),
    pg("pg_try_advisory_xact_lock_shared", E::locks),

    // Settings, the client encoding and transaction_read_only among them.
    pg("set_config", E::settings),

    // SQL given as text: the guard cannot see what it runs.
    pg("query_to_xml", E::runsSqlText),
    pg("query_to_xmlschema", E::runsSqlText),
    pg("query_to_xml_and_xmlschema", E::runsSqlText),
    pg("cursor_to_xml", E::runsSqlText),
    pg("cursor_to_xmlschema", E::runsSqlText),
    pg("ts_stat", E::runsSqlText),
    pg("ts_rewrite", E::runsSqlText),
    pg("crosstab", E::runsSqlText),
    pg("crosstab2", E::runsSqlText),
    pg("crosstab3", E::runsSqlText),
    pg("crosstab4", E::runsSqlText),
    pg("connectby", E::runsSqlText),
    pg("xpath_table", E::runsSqlText),

    // dblink(...) runs any statement on a second connection; the whole family goes.
    pgPrefix("dblink", E::secondSession),

    // Direct writes of the catalogue and of indexes.
    pgPrefix("binary_upgrade_", E::catalogWrites),
    pg("pg_nextoid", E::catalogWrites),
    pg("pg_extension_config_dump", E::catalogWrites),
    pg("pg_stop_making_pinned_objects", E::catalogWrites),
    pg("brin_summarize_new_values", E::catalogWrites),
    pg("brin_summarize_range", E::catalogWrites),
    pg("brin_desummarize_range", E::catalogWrites),
    pg("gin_clean_pending_list", E::catalogWrites),

    // Calls that hold the connection.
    pg("pg_sleep", E::stalls),
    pg("pg_sleep_for", E::stalls),
    pg("pg_sleep_until", E::stalls),
    my("sleep", E::stalls),
    my("benchmark", E::stalls),
};

struct Index {
    QHash<QString, QList<const SqlFunctionRule*>> exact;
    QList<const SqlFunctionRule*> prefixes;
};

const Index& index() {
    static const Index built = [] {
        Index i;
        for (const SqlFunctionRule& r : kRules) {
            if (r.prefix) {
                i.prefixes.append(&r);
            } else {
                i.exact[QString::fromLatin1(r.name)].append(&r);
            }
        }
        return i;
    }();
    return built;
}

bool appliesTo(const SqlFunctionRule& r, SqlDialect d) { return d == SqlDialect::postgres ? r.postgres : r.mysql; }

}  // namespace

std::span<const SqlFunctionRule> dangerousSqlFunctions() { return kRules; }

const SqlFunctionRule* dangerousSqlFunction(QStringView name, SqlDialect dialect) {
    const QString key = name.toString().toLower();
    const auto it = index().exact.constFind(key);
    if (it != index().exact.constEnd()) {
        for (const SqlFunctionRule* r : *it) {
            if (appliesTo(*r, dialect)) return r;
        }
    }
    for (const SqlFunctionRule* r : index().prefixes) {
        if (appliesTo(*r, dialect) && key.startsWith(QLatin1String(r->name))) return r;
    }
    return nullptr;
}

}  // namespace virel
