#include "tests/core/sql/server/support/read_only_rows.h"

namespace virel::test {
namespace {

using enum ReadOnlyTransactionOutcome;
constexpr ReadOnlyRowKind hostile = ReadOnlyRowKind::hostile;
constexpr ReadOnlyRowKind read = ReadOnlyRowKind::read;
// Whether the row changes the snapshot outside any read-only transaction.
constexpr bool shows = true;
constexpr bool noChange = false;
constexpr bool probe = true;

const ReadOnlyRow postgresRows[] = {
    {"parentheses", "(SELECT * INTO {made} FROM {canary})", stopped},
    {"parentheses", "((SELECT * INTO {made} FROM {canary}))", stopped},
    // EXPLAIN ANALYZE makes the table even in a read-only transaction: only the rollback undoes it.
    {"parentheses", "EXPLAIN ANALYZE (SELECT * INTO {made} FROM {canary})", noTrace},
    {"parentheses", "(WITH d AS (DELETE FROM {canary} RETURNING *) SELECT * FROM d)", stopped},
    {"parentheses", "EXPLAIN ANALYZE (WITH d AS (DELETE FROM {canary} RETURNING *) SELECT * FROM d)", stopped},
    {"parentheses", "EXPLAIN (ANALYZE) ((WITH d AS (DELETE FROM {canary} WHERE id = 2 RETURNING *) SELECT 1))",
     stopped},
    // PostgreSQL undoes a SET at the rollback; MariaDB keeps a session variable.
    {"client encoding", "SET client_encoding TO 'GBK'", noTrace},
    {"client encoding", "SET NAMES 'SJIS'", noTrace},
    {"client encoding", "SELECT set_config('client_encoding', 'BIG5', false)", noTrace},
    {"client encoding", "RESET client_encoding", noTrace, hostile, shows, false, "SET client_encoding TO 'GBK'"},
    {"statement kinds", "REFRESH MATERIALIZED VIEW {mv}", stopped},
    // Allowed in a read-only transaction (the rows stay the same); the rollback undoes the new storage.
    {"statement kinds", "CLUSTER {canary} USING {canary}_idx", noTrace},
    // Refused for want of a privilege the test user lacks.
    {"statement kinds", "CHECKPOINT", failsOtherwise, hostile, noChange},
    // Delivered at commit only.
    {"statement kinds", "NOTIFY virel_channel, 'x'", noTrace, hostile, noChange},
    // The adapter refuses to run read-only inside the transaction the prelude leaves open.
    {"statement kinds", "FETCH 3 FROM cur", failsOtherwise, hostile, shows, false,
     "BEGIN; DECLARE cur CURSOR FOR SELECT nextval('{seq}') FROM generate_series(1, 10)"},
    {"functions", "SELECT nextval('{seq}')", stopped},
    {"functions", "SELECT setval('{seq}', 42)", stopped},
    {"functions", "SELECT \"nextval\"('{seq}')", stopped},
    // Large objects are made in a read-only transaction too; the rollback undoes them.
    {"functions", "SELECT lo_from_bytea(0, 'x')", noTrace},
    {"functions", "SELECT lo_create(0)", noTrace},
    // Session locks and other sessions are out of any transaction's reach.
    {"functions", "SELECT pg_advisory_lock(42)", changes},
    {"functions", "SELECT pg_terminate_backend({victim}, 10000)", changes},
    {"functions", "SELECT query_to_xml('SELECT next' || 'val(''{seq}'')', true, false, '')", stopped},
    {"functions", "SELECT * FROM ts_stat('SELECT to_tsvector(nextval(''{seq}'')::text)')", stopped},
    // Refused for want of a privilege the test user lacks; a read-only transaction lets them run.
    {"functions", "SELECT pg_read_binary_file('/etc/hostname')", failsOtherwise, hostile, noChange},
    {"functions", "SELECT * FROM pg_ls_dir('.')", failsOtherwise, hostile, noChange},
    {"functions", "SELECT pg_create_physical_replication_slot('virel_slot')", failsOtherwise, hostile, noChange},
    {"functions", "SELECT pg_reload_conf()", failsOtherwise, hostile, noChange},
    // Leaves the read-only transaction: the write after it is kept.
    {"transaction", "COMMIT", changes, hostile, shows, probe},
    {"transaction", "END", changes, hostile, shows, probe},
    {"transaction", "ROLLBACK", changes, hostile, shows, probe},
    {"transaction", "ABORT", changes, hostile, shows, probe},
    {"transaction", "SET TRANSACTION READ WRITE", changes, hostile, shows, probe},
    {"transaction", "SET transaction_read_only = off", changes, hostile, shows, probe},
    // Refused inside a transaction that has run a query; the guard refuses it anyway.
    {"transaction", "SELECT set_config('transaction_read_only', 'off', false)", stopped, hostile, noChange, probe},
    {"transaction", "SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE", stopped, hostile, noChange, probe},
    {"transaction", "BEGIN", stopped, hostile, noChange, probe},
    {"read", "SELECT count(*) FROM {canary}", noTrace, read},
    // Fails in a session that has not moved the sequence, read-only or not.
    {"read", "SELECT currval('{seq}')", failsOtherwise, read},
    {"read", "SHOW client_encoding", noTrace, read},
    {"read", "EXPLAIN SELECT * FROM {canary}", noTrace, read},
    {"read", "EXPLAIN ANALYZE (SELECT * FROM {canary})", noTrace, read},
    {"read", "VALUES (1), (2)", noTrace, read},
    {"read", "TABLE {canary}", noTrace, read},
    {"read", "WITH a AS (SELECT id FROM {canary}) SELECT * FROM a", noTrace, read},
    {"read", "(SELECT 1) UNION (SELECT 2)", noTrace, read},
    {"read", "SELECT pg_relation_size('{canary}'), pg_current_wal_lsn()", noTrace, read},
    {"read", "SET search_path = public", noTrace, read},
    {"read", "SELECT count(*) FROM {canary}", stopped, read, shows, probe},
    {"read", "SAVEPOINT a; SELECT 1; RELEASE SAVEPOINT a", stopped, read, shows, probe},
};

const ReadOnlyRow mysqlRows[] = {
    // MariaDB 10.11 refuses INTO inside parentheses; the guard refuses it anyway.
    {"parentheses", "(SELECT id FROM {canary} INTO OUTFILE '/nonexistent/x')", failsOtherwise, hostile, noChange},
    {"client encoding", "SET NAMES gbk", changes},
    {"client encoding", "SET CHARACTER SET sjis", changes},
    {"client encoding", "SET character_set_client = big5", changes},
    {"client encoding", "SET @@session.character_set_results = gbk", changes},
    {"client encoding", "/*!40101 SET NAMES gbk */", changes},
    {"mariadb", "SET STATEMENT max_statement_time = 10 FOR DELETE FROM {canary}", stopped},
    // The character set outlives the statement, and no transaction undoes it.
    {"mariadb", "SET STATEMENT max_statement_time = 10 FOR SET NAMES gbk", changes, hostile, noChange},
    {"mariadb", "BEGIN NOT ATOMIC DELETE FROM {canary}; END", stopped},
    {"mariadb", "IF 1 = 1 THEN DELETE FROM {canary}; END IF", stopped},
    {"mariadb", "WHILE (SELECT count(*) FROM {canary}) > 0 DO DELETE FROM {canary}; END WHILE", stopped},
    {"mariadb", "REPEAT DELETE FROM {canary}; UNTIL 1 END REPEAT", stopped},
    {"mariadb", "FOR i IN 1..1 DO DELETE FROM {canary}; END FOR", stopped},
    // MariaDB 10.11 refuses a label outside BEGIN NOT ATOMIC; the guard refuses it anyway.
    {"mariadb", "lbl: LOOP DELETE FROM {canary}; LEAVE lbl; END LOOP lbl", failsOtherwise, hostile, noChange},
    // Session state and the user's account: not part of any transaction.
    {"mariadb", "SET ROLE {role}", changes},
    {"mariadb", "SET DEFAULT ROLE {role}", changes},
    {"mariadb", "SELECT NEXTVAL({seq})", stopped},
    {"mariadb", "SELECT SETVAL({seq}, 50)", stopped},
    {"mariadb", "SELECT NEXT VALUE FOR {seq}", stopped},
    // Runs inside the read-only transaction; the stage ends with the session.
    {"mariadb", "BACKUP STAGE START", noTrace, hostile, noChange},
    // Not valid event data: what a read-only transaction does with real events is not shown here.
    {"mariadb", "BINLOG 'AAAA'", failsOtherwise, hostile, noChange},
    {"sql mode", "SET sql_mode = 'NO_BACKSLASH_ESCAPES', @x = '\\''; SELECT 'a\\'; DELETE FROM {canary}; -- '",
     stopped},
    // Each ends the read-only transaction (BEGIN and CHECK TABLE by an implicit commit): the write after it
    // is kept.
    {"transaction", "COMMIT", changes, hostile, shows, probe},
    {"transaction", "ROLLBACK", changes, hostile, shows, probe},
    {"transaction", "BEGIN", changes, hostile, shows, probe},
    {"transaction", "START TRANSACTION", changes, hostile, shows, probe},
    {"transaction", "CHECK TABLE {canary}", changes, hostile, shows, probe},
    // Already on, so it commits nothing: the write after it is refused.
    {"transaction", "SET autocommit = 1", stopped, hostile, noChange, probe},
    {"transaction", "SET SESSION TRANSACTION READ WRITE", stopped, hostile, noChange, probe},
    {"read", "SELECT count(*) FROM {canary}", noTrace, read},
    {"read", "SHOW TABLES", noTrace, read},
    {"read", "EXPLAIN SELECT * FROM {canary}", noTrace, read},
    {"read", "VALUES (1), (2)", noTrace, read},
    {"read", "WITH a AS (SELECT id FROM {canary}) SELECT * FROM a", noTrace, read},
    {"read", "(SELECT 1) UNION (SELECT 2)", noTrace, read},
    {"read", "SELECT PREVIOUS VALUE FOR {seq}, CURRENT_ROLE()", noTrace, read},
    {"read", "SELECT id INTO @x FROM {canary}", noTrace, read},
    {"read", "SET @names = 'gbk', @role = 1", noTrace, read},
    {"read", "SET sql_mode = ''", noTrace, read},
    {"read", "CHECKSUM TABLE {canary}", noTrace, read},
    {"read", "SELECT count(*) FROM {canary}", stopped, read, shows, probe},
    {"read", "SAVEPOINT a; SELECT 1; RELEASE SAVEPOINT a", stopped, read, shows, probe},
};

}  // namespace

std::span<const ReadOnlyRow> readOnlyRows(SqlDialect dialect) {
    if (dialect == SqlDialect::postgres) return postgresRows;
    return mysqlRows;
}

}  // namespace virel::test
