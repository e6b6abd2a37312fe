#include "app/core/sql/sql_function_table.h"
#include "app/core/sql/sql_read_only_verdict.h"
#include "tests/core/sql/server/test_db_client.h"
#include "tests/support/require_env.h"

#include <QSet>

#include <gtest/gtest.h>

#include <memory>

namespace virel {
namespace {

using test::TestDbClient;

// The volatile functions of the installed server's pg_catalog (and of the extensions below) that the guard's
// table leaves out, each looked at: they only read, or a statement cannot call them. A function a newer server
// adds shows up in neither list and fails the test until someone decides which list it belongs to.
const char* const kReviewedReads[] = {
    // Trigger, access-method, table-sample and language handlers, and validators: they take "internal" or
    // run only as triggers, so no statement calls them.
    "RI_FKey_cascade_del",
    "RI_FKey_cascade_upd",
    "RI_FKey_check_ins",
    "RI_FKey_check_upd",
    "RI_FKey_noaction_del",
    "RI_FKey_noaction_upd",
    "RI_FKey_restrict_del",
    "RI_FKey_restrict_upd",
    "RI_FKey_setdefault_del",
    "RI_FKey_setdefault_upd",
    "RI_FKey_setnull_del",
    "RI_FKey_setnull_upd",
    "suppress_redundant_updates_trigger",
    "tsvector_update_trigger",
    "tsvector_update_trigger_column",
    "unique_key_recheck",
    "brinhandler",
    "bthandler",
    "ginhandler",
    "gisthandler",
    "hashhandler",
    "heap_tableam_handler",
    "spghandler",
    "bernoulli",
    "system",
    "dsnowball_init",
    "dsnowball_lexize",
    "plpgsql_call_handler",
    "plpgsql_inline_handler",
    "plpgsql_validator",
    "amvalidate",
    // Clocks, random numbers and the session's own query and seed.
    "clock_timestamp",
    "timeofday",
    "random",
    "setseed",
    "gen_random_uuid",
    "current_query",
    // Reads of sequences, rows and large objects (a large-object descriptor lasts for the transaction).
    "currval",
    "lastval",
    "pg_sequence_last_value",
    "currtid2",
    "lo_open",
    "lo_close",
    "lo_get",
    "loread",
    "lo_lseek",
    "lo_lseek64",
    "lo_tell",
    "lo_tell64",
    // Status, sizes, control data, configuration files as views show them, WAL positions, locks, statistics.
    "pg_blocking_pids",
    "pg_safe_snapshot_blocking_pids",
    "pg_isolation_test_session_is_blocked",
    "pg_lock_status",
    "pg_collation_actual_version",
    "pg_database_collation_actual_version",
    "pg_control_checkpoint",
    "pg_control_init",
    "pg_control_recovery",
    "pg_control_system",
    "pg_current_logfile",
    "pg_current_wal_flush_lsn",
    "pg_current_wal_insert_lsn",
    "pg_current_wal_lsn",
    "pg_database_size",
    "pg_indexes_size",
    "pg_relation_size",
    "pg_table_size",
    "pg_tablespace_size",
    "pg_total_relation_size",
    "pg_get_backend_memory_contexts",
    "pg_get_multixact_members",
    "pg_get_shmem_allocations",
    "pg_get_wal_replay_pause_state",
    "pg_get_wal_resource_managers",
    "pg_hba_file_rules",
    "pg_ident_file_mappings",
    "pg_show_all_file_settings",
    "pg_is_in_recovery",
    "pg_is_wal_replay_paused",
    "pg_jit_available",
    "pg_last_committed_xact",
    "pg_last_wal_receive_lsn",
    "pg_last_wal_replay_lsn",
    "pg_last_xact_replay_timestamp",
    "pg_notification_queue_usage",
    "pg_partition_ancestors",
    "pg_partition_tree",
    "pg_prepared_xact",
    "pg_show_replication_origin_status",
    "pg_xact_commit_timestamp",
    "pg_xact_commit_timestamp_origin",
    "pg_xact_status",
    "txid_status",
    "pg_stat_get_recovery_prefetch",
    "pg_stat_get_xact_blocks_fetched",
    "pg_stat_get_xact_blocks_hit",
    "pg_stat_get_xact_function_calls",
    "pg_stat_get_xact_function_self_time",
    "pg_stat_get_xact_function_total_time",
    "pg_stat_get_xact_numscans",
    "pg_stat_get_xact_tuples_deleted",
    "pg_stat_get_xact_tuples_fetched",
    "pg_stat_get_xact_tuples_hot_updated",
    "pg_stat_get_xact_tuples_inserted",
    "pg_stat_get_xact_tuples_returned",
    "pg_stat_get_xact_tuples_updated",
    "pg_stat_have_stats",
    // The session's own statistics snapshot, and a snapshot exported for other sessions to read with.
    "pg_stat_clear_snapshot",
    "pg_stat_force_next_flush",
    "pg_export_snapshot",
    // Peeking at a replication slot reads it without consuming anything.
    "pg_logical_slot_peek_changes",
    "pg_logical_slot_peek_binary_changes",
    // tablefunc and xml2: random rows, XML text functions, and XSLT (which the extension runs with file and
    // network access refused).
    "normal_rand",
    "xml_encode_special_chars",
    "xml_valid",
    "xpath_bool",
    "xpath_list",
    "xpath_nodeset",
    "xpath_number",
    "xpath_string",
    "xslt_process",
};

class SqlFunctionCatalog : public ::testing::Test {
  protected:
    void SetUp() override {
        try {
            db_ = TestDbClient::connect(SqlDialect::postgres, test::requireEnv("VIREL_TEST_PG_EXTENSIONS_DB"));
        } catch (const std::exception& e) {
            FAIL() << "no test server: " << e.what();
        }
    }
    QStringList names(const QString& sql) {
        QStringList out;
        for (const QStringList& row : db_->query(sql)) out.append(row.first());
        return out;
    }

    std::unique_ptr<TestDbClient> db_;
};

TEST_F(SqlFunctionCatalog, EveryVolatileFunctionIsListedOrReviewedAsARead) {
    const QStringList catalog =
        names(QStringLiteral("SELECT DISTINCT p.proname FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                             "WHERE n.nspname = 'pg_catalog' AND p.provolatile = 'v' ORDER BY 1"));
    const QStringList extensions = names(QStringLiteral(
        "SELECT DISTINCT p.proname FROM pg_proc p JOIN pg_depend d ON d.objid = p.oid AND d.deptype = 'e' "
        "JOIN pg_extension e ON e.oid = d.refobjid WHERE e.extname IN ('dblink', 'adminpack', 'tablefunc', 'xml2') "
        "ORDER BY 1"));
    ASSERT_GT(catalog.size(), 200);
    // The extensions are there: the test database was made with them.
    ASSERT_TRUE(extensions.contains(QStringLiteral("dblink_exec")));
    ASSERT_TRUE(extensions.contains(QStringLiteral("pg_file_write")));
    ASSERT_TRUE(extensions.contains(QStringLiteral("crosstab")));
    ASSERT_TRUE(extensions.contains(QStringLiteral("xpath_table")));

    QSet<QString> reviewed;
    for (const char* n : kReviewedReads) reviewed.insert(QString::fromLatin1(n));
    QSet<QString> all(catalog.begin(), catalog.end());
    all.unite(QSet<QString>(extensions.begin(), extensions.end()));

    for (const QString& name : all) {
        const bool listed = dangerousSqlFunction(name, SqlDialect::postgres) != nullptr;
        EXPECT_TRUE(listed || reviewed.contains(name)) << "not looked at yet: " << name.toStdString();
        EXPECT_FALSE(listed && reviewed.contains(name)) << "in both lists: " << name.toStdString();
    }
    for (const QString& name : reviewed)
        EXPECT_TRUE(all.contains(name)) << "not on this server: " << name.toStdString();
}

// Every name the table gives for PostgreSQL is a function of this server (or, marked so, of older ones), so a
// misspelt entry cannot pass for a rule.
TEST_F(SqlFunctionCatalog, EveryListedNameIsAFunctionOfTheServer) {
    const QStringList functions = names(QStringLiteral("SELECT DISTINCT lower(proname) FROM pg_proc"));
    for (const SqlFunctionRule& r : dangerousSqlFunctions()) {
        if (!r.postgres) continue;
        const QString name = QString::fromLatin1(r.name);
        bool found = false;
        for (const QString& f : functions) found = found || (r.prefix ? f.startsWith(name) : f == name);
        EXPECT_EQ(found, !r.olderServers) << r.name;
    }
}

// Read-only mode lets a statement call these volatile functions: each is one of this server, volatile (else it
// needs no place on the list), and only reads.
TEST_F(SqlFunctionCatalog, EveryHarmlessVolatileNameIsAVolatileFunctionOfTheServer) {
    const QStringList volatileNames =
        names(QStringLiteral("SELECT DISTINCT lower(proname) FROM pg_proc WHERE provolatile = 'v'"));
    for (const char* name : harmlessVolatilePgFunctions()) {
        EXPECT_TRUE(volatileNames.contains(QString::fromLatin1(name))) << name;
        EXPECT_EQ(dangerousSqlFunction(QString::fromLatin1(name), SqlDialect::postgres), nullptr) << name;
    }
}

}  // namespace
}  // namespace virel
