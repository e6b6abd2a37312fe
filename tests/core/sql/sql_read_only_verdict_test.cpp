/*
 * Tests the verdict on whether read-only mode may run a text. SqlGuard::readOnlyVerdict takes the
 * text, the dialect and a catalogue of PostgreSQL functions, and returns a flag with a reason; it
 * accepts what it recognizes as reading and refuses the rest, so it is stricter than isDangerous.
 * The row tests go through expectVerdicts, which asks for both dialects with the same catalogue.
 * The closing tests look at an empty catalogue and at the fixed function lists behind the verdict.
 */
#include "app/core/sql/sql_read_only_verdict.h"
#include "app/core/sql/sql_function_table.h"
#include "app/core/sql/sql_guard.h"
#include "tests/core/sql/sql_guard_rows.h"

#include <QString>

#include <gtest/gtest.h>

#include <initializer_list>

namespace virel {
namespace {

// A PostgreSQL catalogue as a server with the contrib extensions pg_surgery, pg_visibility, pg_prewarm and
// pg_stat_statements lists it, cut down to the names the rows call.
const SqlVolatileFunctions& catalogue() {
    // The first list names the volatile functions, the second the others. A plain call to a name
    // in neither is refused on PostgreSQL, so a new row that should pass there may need its
    // function added here. Syntax such as CAST or `substring(... FROM ...)` needs no entry. The
    // object is built on the first call and then shared.
    static const SqlVolatileFunctions f = SqlVolatileFunctions::fromNames(
        {"nextval", "setval", "pg_advisory_lock", "pg_terminate_backend", "random", "clock_timestamp",
         "heap_force_kill", "pg_truncate_visibility_map", "pg_prewarm", "pg_stat_statements_reset", "pg_relation_size",
         "txid_current", "set_config", "Wipe_All", "gen_random_uuid", "pg_current_wal_lsn"},
        {"count", "now", "generate_series", "lower", "upper", "version", "pg_backend_pid", "current_setting", "int4",
         "sum", "length", "array_agg", "substr", "format"});
    return f;
}

// A text and whether read-only mode lets it run on each dialect.
struct VerdictRow {
    const char* sql;
    bool onPostgres;
    bool onMysql;
};

void expectVerdicts(std::initializer_list<VerdictRow> rows) {
    for (const VerdictRow& r : rows) {
        const QString sql = QString::fromUtf8(r.sql);
        const SqlReadOnlyVerdict p = SqlGuard::readOnlyVerdict(sql, pg, catalogue());
        const SqlReadOnlyVerdict m = SqlGuard::readOnlyVerdict(sql, my, catalogue());
        // The reason is printed with a mismatch, so a wrongly refused row shows which rule stopped
        // it.
        EXPECT_EQ(p.allowed, r.onPostgres) << "postgres: " << r.sql << " (" << p.reason.toStdString() << ")";
        EXPECT_EQ(m.allowed, r.onMysql) << "mysql: " << r.sql << " (" << m.reason.toStdString() << ")";
        // A refusal always says why; an allowed text has nothing to say.
        EXPECT_EQ(p.reason.isEmpty(), p.allowed) << r.sql;
        EXPECT_EQ(m.reason.isEmpty(), m.allowed) << r.sql;
    }
}

TEST(SqlReadOnlyVerdict, ReadingKindsRun) {
    // Several rows put a name before a parenthesis without calling anything: `r (n) AS`, `AS
    // g(n)`, `DECIMAL(10, 2)`, `IN (1, 2)`. They must not be looked up as functions. `random()`
    // and its neighbours are volatile in the catalogue and still run on PostgreSQL, because the
    // list of harmless volatile functions excuses them. `SELECT 1;;  -- done` counts as one
    // statement, since empty ones are ignored.
    expectVerdicts({
        {"SELECT 1", true, true},
        {"select count(*) from t where a = 'x';", true, true},
        {"SELECT 1;;  -- done", true, true},
        {"(SELECT 1) UNION (SELECT 2)", true, true},
        {"WITH a AS (SELECT id FROM t) SELECT * FROM a", true, true},
        {"WITH RECURSIVE r (n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 3) SELECT * FROM r", true, true},
        {"VALUES (1), (2)", true, true},
        {"TABLE t", true, false},
        {"SHOW TABLES", true, true},
        {"SHOW search_path", true, true},
        {"EXPLAIN SELECT * FROM t", true, true},
        {"EXPLAIN ANALYZE SELECT * FROM t", true, false},
        {"EXPLAIN (ANALYZE, BUFFERS, FORMAT JSON) SELECT 1", true, false},
        {"EXPLAIN FORMAT=JSON SELECT 1", false, true},
        {"ANALYZE SELECT * FROM t", false, true},
        {"ANALYZE FORMAT=JSON SELECT 1", false, true},
        {"DESCRIBE t", false, true},
        {"DESC t id", false, true},
        {"EXPLAIN t", false, true},
        {"HELP 'SELECT'", false, true},
        {"SELECT * FROM generate_series(1, 3) AS g(n)", true, false},
        {"SELECT CAST(a AS DECIMAL(10, 2)), CAST(b AS CHAR(3)) FROM t", true, true},
        {"SELECT a FROM t WHERE a IN (1, 2) AND EXISTS (SELECT 1)", true, true},
        {"SELECT substring('abc' FROM 1 FOR 2)", true, true},
        {"SELECT now(), version(), lower('A'), count(*) OVER (PARTITION BY a) FROM t", true, true},
        {"SELECT random(), clock_timestamp(), gen_random_uuid(), pg_relation_size('t'), pg_current_wal_lsn()", true,
         false},
        {"SELECT CONCAT(a, 'b'), IFNULL(a, 0), JSON_EXTRACT(j, '$[0]'), DATE_FORMAT(NOW(), '%Y') FROM t", false, true},
        {"SELECT PREVIOUS VALUE FOR s", true, true},
        {"SELECT 'DROP TABLE t; SELECT pg_sleep(1)' AS text", true, true},
    });
}

TEST(SqlReadOnlyVerdict, OtherKindsAreRefused) {
    // A text without any statement is refused too, and so is a second statement, even when both
    // only read. `SET @a = 1` passes isDangerous but not this stricter check, and EXPLAIN of a
    // DELETE is refused although it would only plan. `EXPLAIN ANALYZE SELECT 1` is the one row
    // here that PostgreSQL may run.
    expectVerdicts({
        {"", false, false},
        {"  ;  -- nothing", false, false},
        {"SELECT 1; SELECT 2", false, false},
        {"SELECT 1; DROP TABLE t", false, false},
        {"DROP TABLE t", false, false},
        {"TRUNCATE t", false, false},
        {"GRANT ALL ON *.* TO x", false, false},
        {"SET search_path = public", false, false},
        {"SET @a = 1", false, false},
        {"SET STATEMENT max_statement_time = 1 FOR SELECT 1", false, false},
        {"SET STATEMENT @for = 1 FOR DROP TABLE t", false, false},
        {"START TRANSACTION READ ONLY", false, false},
        {"BEGIN", false, false},
        {"COMMIT", false, false},
        {"LOCK TABLES t READ", false, false},
        {"FLUSH TABLES WITH READ LOCK", false, false},
        {"CHECKSUM TABLE t", false, false},
        {"DO 1", false, false},
        {"CALL p()", false, false},
        {"SHUTDOWN", false, false},
        {"KILL 5", false, false},
        {"INSTALL SONAME 'ha_blackhole'", false, false},
        {"ANALYZE TABLE t", false, false},
        {"ANALYZE t", false, false},
        {"EXPLAIN ANALYZE DELETE FROM t", false, false},
        {"EXPLAIN ANALYZE SELECT 1", true, false},
        {"EXPLAIN DELETE FROM t", false, false},
        {"EXPLAIN UPDATE t SET a = 1", false, false},
        {"DECLARE c CURSOR FOR SELECT 1", false, false},
        {"SAVEPOINT a", false, false},
        {"PREPARE s FROM 'SELECT 1'", false, false},
        {"HANDLER t OPEN", false, false},
    });
}

TEST(SqlReadOnlyVerdict, ReadingHeadsThatWriteOrLockAreRefused) {
    // These begin like reads, so the whole statement has to be searched, including a WITH inside
    // parentheses. `NEXT VALUE FOR s` and `s.nextval` advance a sequence on MariaDB without any
    // parenthesis, so the check on function calls cannot catch them; on PostgreSQL `s.nextval` is
    // just a column reference.
    expectVerdicts({
        {"SELECT * INTO t2 FROM t", false, false},
        {"SELECT a INTO @x FROM t", false, false},
        {"SELECT a FROM t INTO OUTFILE '/tmp/x'", false, false},
        {"SELECT * FROM t FOR UPDATE", false, false},
        {"SELECT * FROM t FOR SHARE", false, false},
        {"SELECT * FROM t FOR NO KEY UPDATE", false, false},
        {"SELECT * FROM t LOCK IN SHARE MODE", true, false},
        {"WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d", false, false},
        {"(WITH d AS (UPDATE t SET a = 1 RETURNING *) SELECT 1)", false, false},
        {"WITH a AS (SELECT 1) INSERT INTO t SELECT * FROM a", false, false},
        {"EXPLAIN ANALYZE (SELECT * INTO t2 FROM t)", false, false},
        {"SELECT NEXT VALUE FOR s", true, false},
        {"SELECT s.nextval", true, false},
        {"SELECT a FROM t PROCEDURE ANALYSE()", false, false},
    });
}

TEST(SqlReadOnlyVerdict, FunctionCallsComeFromTheCatalogueOrTheFixedList) {
    // Code point 0061 is the letter `a`, so `U&"nextv\0061l"` is `nextval` once decoded.
    // `Wipe_All` is listed in mixed case and must be refused both quoted and in plain lower case.
    // The `set_config` row would switch off the transaction's own read-only setting. On MariaDB
    // `test.concat(1)` names a function in a schema, which may be a stored one, so the built-in of
    // the same name does not vouch for it.
    expectVerdicts({
        // PostgreSQL: volatile in the catalogue, however spelled.
        {"SELECT nextval('s')", false, false},
        {"SELECT NEXTVAL ('s')", false, false},
        {"SELECT pg_catalog.nextval('s')", false, false},
        {"SELECT \"nextval\"('s')", false, false},
        {"SELECT U&\"nextv\\0061l\"('s')", false, false},
        {"SELECT U&\"nextv!0061l\" UESCAPE '!' ('s')", false, true},
        {"SELECT /* c */ nextval /* c */ ('s')", false, false},
        {"SELECT \"Wipe_All\"()", false, false},
        {"SELECT wipe_all()", false, false},
        {"SELECT pg_advisory_lock(1)", false, false},
        {"SELECT pg_terminate_backend(42)", false, false},
        {"SELECT heap_force_kill('t'::regclass, ARRAY['(0,1)']::tid[])", false, false},
        {"SELECT pg_truncate_visibility_map('t')", false, false},
        {"SELECT pg_prewarm('t')", false, false},
        {"SELECT pg_stat_statements_reset()", false, false},
        {"SELECT set_config('transaction_read_only', 'off', false)", false, false},
        {"SELECT txid_current()", false, false},
        // Listed as dangerous whatever the catalogue says.
        {"SELECT pg_sleep(1)", false, false},
        {"SELECT dblink_exec('x', 'DROP TABLE t')", false, false},
        // Made since the catalogue was read.
        {"SELECT made_since_connect()", false, false},
        // MariaDB: only the reading built-ins, called by their bare name right before the parenthesis.
        {"SELECT SLEEP(1)", false, false},
        {"SELECT BENCHMARK(1000, MD5('x'))", false, false},
        {"SELECT GET_LOCK('a', 1)", false, false},
        {"SELECT RELEASE_ALL_LOCKS()", false, false},
        {"SELECT LOAD_FILE('/etc/passwd')", false, false},
        {"SELECT LAST_INSERT_ID(5)", false, false},
        {"SELECT my_stored_function(1)", false, false},
        {"SELECT test.concat(1)", false, false},
        {"SELECT `concat`('a')", true, false},
        {"SELECT concat ('a')", false, false},
        {"SELECT \"concat\"('a')", false, false},
        {"SELECT IS_FREE_LOCK('a'), UUID(), RAND()", false, true},
    });
}

TEST(SqlReadOnlyVerdict, WhatTheGuardCannotReadIsRefused) {
    expectVerdicts({
        // MariaDB runs a versioned comment's text, or skips it and nests a comment level in it.
        {"SELECT 1 /*!50000 , sleep(5) */", true, false},
        {"SELECT 1 /*M!100000 , 2 */", true, false},
        {"SELECT 1 /*!99999 /* */ ; DROP TABLE t */", true, false},
        {"SELECT 1 /* /* */ + 1", false, false},
        {"SELECT 1 /* /* nested */ */", true, false},
        {"SELECT 1 /* unterminated", false, false},
        {"SELECT 'unterminated", false, false},
        {"SELECT \"unterminated", false, false},
        {"SELECT $a$ unterminated", false, true},
        {"SELECT [a] FROM t", true, false},
        {"SELECT a[1] FROM t", true, false},
        // A backslash that escapes under one reading and not another: the text must pass under both.
        {"SELECT 'a\\'; DROP TABLE t; --'", false, false},
        {"SELECT \"a\\\"; DROP TABLE t; -- \"", false, false},
        {"SELECT E'a\\'; SELECT 1 --'", true, false},
        // PostgreSQL reads dollar quotes and nested comments whole.
        {"SELECT $x$ ; DROP TABLE t; $x$", true, false},
        {"SELECT 1 /* /* */ ; DROP TABLE t; */", true, false},
    });
    // A lone surrogate reaches the server as a replacement character; a NUL ends libpq's text early.
    for (const QChar bad : {QChar(0xd800), QChar(0)}) {
        // The text is joined from QString pieces because the rows of expectVerdicts are C strings:
        // a NUL would end one early, and decoding UTF-8 yields no lone surrogate.
        const QString sql = QStringLiteral("SELECT 1 ") + bad + QStringLiteral("; DROP TABLE t");
        EXPECT_FALSE(SqlGuard::readOnlyVerdict(sql, pg, catalogue()).allowed);
        EXPECT_FALSE(SqlGuard::readOnlyVerdict(sql, my, catalogue()).allowed);
    }
}

TEST(SqlReadOnlyVerdict, NoCatalogueRefusesEveryCallOnPostgres) {
    // A default-constructed catalogue knows no names, so even `count(*)` is refused on PostgreSQL
    // while a text without calls still runs. MySQL is unaffected, because its calls are judged by
    // a fixed list.
    const SqlVolatileFunctions none;
    EXPECT_FALSE(SqlGuard::readOnlyVerdict(QStringLiteral("SELECT count(*) FROM t"), pg, none).allowed);
    EXPECT_TRUE(SqlGuard::readOnlyVerdict(QStringLiteral("SELECT a FROM t"), pg, none).allowed);
    EXPECT_TRUE(SqlGuard::readOnlyVerdict(QStringLiteral("SELECT COUNT(*) FROM t"), my, none).allowed);
}

TEST(SqlReadOnlyVerdict, TheHarmlessListIsSmallAndReadsOnly) {
    // Keeps the fixed lists from contradicting each other: a function excused for being harmless
    // must not also be listed as dangerous, for which dangerousSqlFunction would return something
    // other than null.
    for (const char* name : harmlessVolatilePgFunctions()) {
        EXPECT_TRUE(isHarmlessVolatilePgFunction(QString::fromLatin1(name))) << name;
        EXPECT_EQ(dangerousSqlFunction(QString::fromLatin1(name), pg), nullptr) << name;
    }
    EXPECT_FALSE(isHarmlessVolatilePgFunction(u"nextval"));
    EXPECT_FALSE(isReadingMysqlFunction(u"sleep"));
    EXPECT_FALSE(isReadingMysqlFunction(u"get_lock"));
    // The name is given in capitals here and in lower case above, so the lookup has to ignore
    // case.
    EXPECT_TRUE(isReadingMysqlFunction(u"CONCAT"));
    EXPECT_EQ(SqlGuard::readOnlyRefusal(), QStringLiteral("只读模式"));
}

}  // namespace
}  // namespace virel
