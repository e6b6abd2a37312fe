#include "app/core/sql/sql_function_table.h"
#include "app/core/sql/sql_guard.h"
#include "tests/core/sql/sql_guard_rows.h"

#include <QSet>

#include <gtest/gtest.h>

namespace virel {
namespace {

// A statement in parentheses, nested or behind EXPLAIN ANALYZE gets the checks of the bare form.
TEST(SqlGuardStatements, AreJudgedWhereverTheyBegin) {
    expectGuardRows({
        {"(SELECT * INTO t2 FROM t)", true, false},
        {"((SELECT * INTO t2 FROM t))", true, false},
        {"EXPLAIN ANALYZE (SELECT * INTO t2 FROM t)", true, false},
        {"SELECT 1 UNION (SELECT * INTO t2 FROM t)", true, false},
        {"WITH a AS (SELECT 1) SELECT * INTO t2 FROM a", true, false},
        {"(WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d)", true, true},
        {"EXPLAIN ANALYZE (WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d)", true, true},
        {"EXPLAIN (ANALYZE) (WITH d AS (UPDATE t SET a = 1 RETURNING *) SELECT 1)", true, true},
        {"SELECT * FROM (WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d) s", true, true},
        {"WITH a AS MATERIALIZED (INSERT INTO t VALUES (1) RETURNING *) SELECT 1", true, true},
        {"SELECT 1; (WITH d AS (DELETE FROM t RETURNING *) SELECT 1)", true, true},
        {"(DELETE FROM t)", true, true},
        {"( ( /* c */ DROP TABLE t ) )", true, true},
        {"EXPLAIN EXPLAIN ANALYZE DELETE FROM t", true, true},
        {"(SELECT * FROM t INTO OUTFILE '/tmp/x')", true, true},
        {"SELECT (SELECT 1 FROM t INTO DUMPFILE '/tmp/x')", true, true},
        // Reads in the same shapes stay reads.
        {"(SELECT * FROM t)", false, false},
        {"((SELECT 1)) UNION (SELECT 2)", false, false},
        {"EXPLAIN ANALYZE (SELECT * FROM t)", false, false},
        {"EXPLAIN (ANALYZE, BUFFERS) SELECT * FROM t", false, false},
        {"(WITH a AS (SELECT 1) SELECT * FROM a)", false, false},
        {"SELECT count(comment), max(start), min(stop) FROM posts", false, false},
        {"SELECT replace(a, 'x', 'y'), upper(insert('abc', 1, 1, 'x')) FROM t", false, false},
    });
}

// The lexer reads UTF-8; with GBK or SJIS the server swallows a backslash or backtick the guard saw inside a
// literal, so a change of the client's character set is dangerous.
TEST(SqlGuardStatements, ChangingTheClientEncodingIsDangerous) {
    expectGuardRows({
        {"SET client_encoding TO 'GBK'", true, false},
        {"SET SESSION client_encoding = 'SJIS'", true, false},
        {"SET LOCAL \"client_encoding\" = 'BIG5'", true, false},
        {"SET NAMES 'GBK'", true, true},
        {"RESET client_encoding", true, true},
        {"SELECT set_config('client_encoding', 'GBK', false)", true, false},
        {"SELECT pg_catalog.set_config('client_' || 'encoding', 'GBK', false)", true, false},
        {"SET NAMES gbk", true, true},
        {"SET CHARACTER SET gbk", false, true},
        {"SET CHARSET gbk", false, true},
        {"SET character_set_client = gbk", false, true},
        {"SET @@session.character_set_connection = gbk", false, true},
        {"SET SESSION character_set_results = sjis", false, true},
        {"SET @a = 1, character_set_client = gbk", false, true},
        {"/*!40101 SET NAMES gbk */", false, true},
        {"SET STATEMENT character_set_client = gbk FOR SELECT 1", false, true},
        // Reading the encoding is fine.
        {"SHOW client_encoding", false, false},
        {"SELECT @@character_set_client", false, false},
        {"SET @names = 'gbk'", false, false},
    });
}

TEST(SqlGuardStatements, MariaDbStatementsThatWriteOrRunCode) {
    expectGuardRows({
        // SET STATEMENT ... FOR is judged by its inner statement (and its settings).
        {"SET STATEMENT max_statement_time = 10 FOR DELETE FROM t", false, true},
        {"SET STATEMENT a = 1, b = 2 FOR (WITH d AS (DELETE FROM t RETURNING *) SELECT 1)", true, true},
        {"SET STATEMENT max_statement_time = 10 FOR SET GLOBAL x = 1", true, true},
        {"SET STATEMENT max_statement_time = 10 FOR SELECT * FROM t", false, false},
        {"SET STATEMENT max_statement_time = 10 FOR EXPLAIN SELECT 1", false, false},
        // Compound statements outside stored programs.
        {"BEGIN NOT ATOMIC SELECT 1; END", true, true},
        {"IF 1 THEN SELECT 1; END IF", true, true},
        {"WHILE 1 DO SELECT 1; END WHILE", true, true},
        {"CASE WHEN 1 THEN SELECT 1; END CASE", true, true},
        {"REPEAT SELECT 1; UNTIL 1 END REPEAT", true, true},
        {"LOOP SELECT 1; END LOOP", true, true},
        {"FOR i IN 1..3 DO SELECT i; END FOR", true, true},
        {"lbl: LOOP LEAVE lbl; END LOOP lbl", true, true},
        {"`lbl` : BEGIN NOT ATOMIC END", false, true},
        // Replication, backups and roles.
        {"BINLOG 'AAAA'", true, true},
        {"BACKUP STAGE START", true, true},
        {"BACKUP LOCK t", true, true},
        {"SET ROLE admin", false, true},
        {"SET DEFAULT ROLE admin FOR 'u'@'%'", false, true},
        // Calls that move a sequence.
        {"SELECT NEXTVAL(s)", true, true},
        {"SELECT SETVAL(s, 100)", true, true},
        {"SELECT NEXT VALUE FOR s", true, true},
        {"SELECT s.nextval", false, true},
        {"SELECT `nextval`(s)", false, true},
        // Reading a sequence, the current role or a user variable named like a keyword is not.
        {"SELECT PREVIOUS VALUE FOR s, LASTVAL(s)", false, false},
        {"SELECT CURRENT_ROLE()", false, false},
        {"SET @role = 1, @global = 2", false, false},
        {"SELECT @role", false, false},
    });
}

TEST(SqlGuardStatements, PostgresStatementKindsThatWrite) {
    expectGuardRows({
        {"REFRESH MATERIALIZED VIEW mv", true, true},
        {"CLUSTER t USING t_pkey", true, true},
        {"REASSIGN OWNED BY a TO b", true, true},
        {"COMMIT PREPARED 'x'", true, true},
        {"ROLLBACK PREPARED 'x'", true, true},
        {"PREPARE TRANSACTION 'x'", true, true},
        {"CHECKPOINT", true, true},
        {"SECURITY LABEL ON TABLE t IS 'x'", true, true},
        {"IMPORT FOREIGN SCHEMA s FROM SERVER f INTO public", true, true},
        {"LOAD 'plugin'", true, true},
        {"NOTIFY ch, 'payload'", true, true},
        // A cursor runs its query as it is fetched: it is as dangerous as that query.
        {"DECLARE c CURSOR FOR SELECT nextval('s')", true, true},
        {"DECLARE c CURSOR FOR WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d", true, true},
        {"DECLARE c SCROLL CURSOR WITH HOLD FOR SELECT * INTO t2 FROM t", true, false},
        {"DECLARE c CURSOR FOR SELECT * FROM t; FETCH 10 FROM c", false, false},
        {"DECLARE \"Big\" CURSOR FOR SELECT 1; FETCH ALL IN \"Big\"; MOVE BACKWARD ALL IN \"Big\"", false, false},
        // A cursor declared before this text may run anything.
        {"FETCH 10 FROM c", true, false},
        {"MOVE NEXT IN c", true, false},
        {"DECLARE c CURSOR FOR SELECT 1; FETCH ALL FROM d", true, false},
        {"DECLARE \"C\" CURSOR FOR SELECT 1; FETCH ALL FROM c", true, false},
        {"CLOSE c", false, false},
    });
}

TEST(SqlGuardStatements, PostgresFunctionsWithEffectsOutsideTheStatement) {
    expectGuardRows({
        {"SELECT pg_read_binary_file('/etc/passwd')", true, false},
        {"SELECT * FROM pg_ls_dir('.')", true, false},
        {"SELECT * FROM pg_ls_waldir()", true, false},
        {"SELECT pg_stat_file('postgresql.conf')", true, false},
        {"SELECT pg_file_write('x', 'y', false)", true, false},
        {"SELECT lo_export(16400, '/tmp/x')", true, false},
        {"SELECT lo_from_bytea(0, 'x')", true, false},
        {"SELECT lo_unlink(16400)", true, false},
        {"SELECT nextval('s')", true, true},
        {"SELECT setval('s', 1)", true, true},
        {"SELECT pg_terminate_backend(1234)", true, false},
        {"SELECT pg_cancel_backend(pid) FROM pg_stat_activity", true, false},
        {"SELECT pg_reload_conf()", true, false},
        {"SELECT pg_switch_wal()", true, false},
        {"SELECT pg_backup_start('x')", true, false},
        {"SELECT pg_start_backup('x')", true, false},
        {"SELECT pg_create_physical_replication_slot('s')", true, false},
        {"SELECT pg_drop_replication_slot('s')", true, false},
        {"SELECT pg_replication_origin_create('o')", true, false},
        {"SELECT pg_stat_reset()", true, false},
        {"SELECT pg_stat_reset_shared('bgwriter')", true, false},
        {"SELECT pg_advisory_lock(1)", true, false},
        {"SELECT pg_try_advisory_xact_lock(1)", true, false},
        {"SELECT pg_sleep_for('5 minutes')", true, false},
        {"SELECT pg_notify('ch', 'x')", true, false},
        {"SELECT dblink('dbname=x', 'DELETE FROM t')", true, false},
        {"SELECT dblink_connect('c', 'dbname=x')", true, false},
        {"SELECT dblink_send_query('c', 'DELETE FROM t')", true, false},
        // SQL given as text hides a listed call split across strings.
        {"SELECT query_to_xml('SELECT next' || 'val(''s'')', true, false, '')", true, false},
        {"SELECT * FROM ts_stat('SELECT to_tsvector(x) FROM t')", true, false},
        {"SELECT * FROM crosstab('SELECT 1, 2, 3')", true, false},
        {"SELECT cursor_to_xml('c', 1, false, false, '')", true, false},
        // However the name is written.
        {"SELECT \"nextval\"('s')", true, true},
        {"SELECT pg_catalog . pg_terminate_backend (1)", true, false},
        {"SELECT \"pg_catalog\".\"pg_ls_dir\"('.')", true, false},
        {"SELECT NEXTVAL /* c */ ('s')", true, true},
        {"SELECT U&\"pg\\005fls\\005fdir\"('.')", true, false},
        // Reads with like names are not calls.
        {"SELECT currval('s'), lastval()", false, false},
        {"SELECT pg_stat_get_numscans(16400), pg_current_wal_lsn(), pg_relation_size('t')", false, false},
        {"SELECT nextval_count FROM t", false, false},
        {"SELECT * FROM pg_stat_activity", false, false},
        {"SELECT 'pg_ls_dir(x)'", false, false},
    });
}

// The workbench runs a read-only look inside a read-only transaction; a statement that leaves it would let
// the rest of the text write.
TEST(SqlGuardStatements, LeavingTheTransactionIsDangerous) {
    expectGuardRows({
        {"COMMIT", true, true},
        {"COMMIT AND CHAIN", true, true},
        {"ROLLBACK", true, true},
        {"ROLLBACK TO SAVEPOINT a", true, true},
        {"END", true, true},
        {"ABORT", true, true},
        {"BEGIN", true, true},
        {"BEGIN WORK", true, true},
        {"START TRANSACTION READ WRITE", true, true},
        {"SET TRANSACTION READ WRITE", true, true},
        {"SET SESSION TRANSACTION READ WRITE", true, true},
        {"SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE", true, true},
        {"SET default_transaction_read_only = off", true, false},
        {"SET SESSION transaction_read_only TO off", true, true},
        {"SET @@transaction_read_only = 0", false, true},
        {"SET @@session.tx_read_only = 0", false, true},
        {"SET autocommit = 1", false, true},
        {"SELECT set_config('transaction_read_only', 'off', false)", true, false},
        {"CHECK TABLE t", true, true},
        {"XA START 'x'", true, true},
        // Savepoints stay inside the transaction.
        {"SAVEPOINT a", false, false},
        {"RELEASE SAVEPOINT a", false, false},
        {"SHOW transaction_read_only", false, false},
    });
}

// The server reads each statement of a text under the SQL mode the ones before it left; the guard reads the
// whole text under one mode at a time. Under every single mode the DELETE below sits in a string, yet after
// the SET the server reads it as a statement.
TEST(SqlGuardStatements, MysqlQuotingModeChangedBeforeMoreStatementsIsDangerous) {
    expectGuardRows({
        {"SET sql_mode = 'NO_BACKSLASH_ESCAPES', @x = '\\''; SELECT 'a\\'; DELETE FROM t; -- '", false, true},
        {"SET @@sql_mode = 'ANSI_QUOTES'; SELECT 1", false, true},
        {"SET SESSION sql_mode = ''", false, false},
        {"SELECT 1; SET sql_mode = ''", false, false},
    });
}

TEST(SqlGuardStatements, PlainReadsStayHarmless) {
    expectGuardRows({
        {"SELECT * FROM t WHERE a = 1 ORDER BY b LIMIT 10", false, false},
        {"SHOW TABLES", false, false},
        {"SHOW search_path", false, false},
        {"EXPLAIN SELECT * FROM t", false, false},
        {"EXPLAIN FORMAT=JSON SELECT * FROM t", false, false},
        {"DESCRIBE t", false, false},
        {"VALUES (1, 2), (3, 4)", false, false},
        {"TABLE t", false, false},
        {"WITH a AS (SELECT 1 AS x), b AS (SELECT x FROM a) SELECT * FROM b", false, false},
        {"WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 5) SELECT * FROM s", false, false},
        {"SET search_path = public", false, false},
        {"SET statement_timeout = '5s'", false, false},
        {"SET @a = 1", false, false},
        {"SELECT a INTO @x FROM t", true, false},
        {"SELECT current_setting('client_encoding')", false, false},
        {"SELECT 'commit', 'set names gbk', 'into'", false, false},
        {"SELECT 1 AS \"into\"", false, false},
    });
}

// Text with a lone UTF-16 surrogate: a regular expression matches nothing in it, so a pattern-only guard
// called "drop table t" harmless when such a character followed it. The guard cannot read such a text as
// the server will and calls it dangerous.
TEST(SqlGuardStatements, TextWithALoneSurrogateIsDangerous) {
    for (const QString& sql :
         {QStringLiteral("drop table t") + QChar(0xD800), QStringLiteral("SELECT 1 ") + QChar(0xDC00),
          QChar(0xDBFF) + QStringLiteral("SELECT 1"), QStringLiteral("SELECT '") + QChar(0xD800) + u'\''}) {
        EXPECT_TRUE(SqlGuard::isDangerous(sql, pg)) << sql.toStdString();
        EXPECT_TRUE(SqlGuard::isDangerous(sql, my)) << sql.toStdString();
    }
    // A pair is one character.
    EXPECT_FALSE(SqlGuard::isDangerous(QStringLiteral("SELECT '\U0001F511'"), pg));
    EXPECT_FALSE(SqlGuard::isDangerous(QStringLiteral("SELECT '\U0001F511'"), my));
}

// Sanity of the one table of functions: lower-case names, each listed once per dialect.
TEST(SqlGuardStatements, TheFunctionTableIsWellFormed) {
    QSet<QString> seen;
    for (const SqlFunctionRule& r : dangerousSqlFunctions()) {
        const QString name = QString::fromLatin1(r.name);
        EXPECT_EQ(name, name.toLower()) << r.name;
        EXPECT_TRUE(r.postgres || r.mysql) << r.name;
        EXPECT_FALSE(seen.contains(name)) << r.name;
        seen.insert(name);
        EXPECT_TRUE(dangerousSqlFunction(name.toUpper(), r.postgres ? pg : my)) << r.name;
    }
    EXPECT_FALSE(dangerousSqlFunction(u"sleep", pg));
    EXPECT_TRUE(dangerousSqlFunction(u"sleep", my));
    EXPECT_TRUE(dangerousSqlFunction(u"dblink_get_result", pg));
    EXPECT_FALSE(dangerousSqlFunction(u"currval", pg));
}

}  // namespace
}  // namespace virel
