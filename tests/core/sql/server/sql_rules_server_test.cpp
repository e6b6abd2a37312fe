/*
 * Checks the SQL rules against real PostgreSQL and MySQL servers, so that the expected answers
 * come from what a server does with a text and not from a parser's reading of it. Each case runs
 * once per dialect, over a connection opened before the body and kept in the fixture. Limits are
 * rewritten and the returned rows compared, filters are built, translated and run, and guard
 * verdicts are set beside the row count left in a small table. Table names pass through the
 * fixture, which remembers them and drops them at the end. Server errors become test failures, so
 * a rejected text cannot pass unnoticed.
 */
#include "app/core/sql/filter/sql_filter_builder.h"
#include "app/core/sql/sql_guard.h"
#include "app/core/sql/sql_param_translator.h"
#include "tests/core/sql/server/test_db_client.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace virel {
namespace {

using test::TestDbClient;

class SqlRulesOnServer : public ::testing::TestWithParam<SqlDialect> {
  protected:
    void SetUp() override {
        try {
            db_ = TestDbClient::connect(dialect());
        } catch (const std::exception& e) {
            FAIL() << "no test server: " << e.what();
        }
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a fatal failure in SetUp, so a failed connection
        // arrives here with no client to drop tables through.
        if (!db_) return;
        for (const QString& t : created_) exec(QStringLiteral("DROP TABLE IF EXISTS ") + t);
    }
    SqlDialect dialect() const { return GetParam(); }
    // ctest runs every case in a process of its own, all on one server: each gets tables of its own.
    QString table(const char* base) {
        const QString name = QString::fromLatin1(base) + u'_' + QString::number(QCoreApplication::applicationPid());
        // The name is recorded before anything is created, so cleanup also covers a case that
        // stops halfway; IF EXISTS absorbs names that never became tables. The contains check
        // matters because named() asks for the same table on each call.
        if (!created_.contains(name)) created_.append(name);
        return name;
    }
    // Plain text replacement: with process id 4242, "DELETE FROM canary" becomes "DELETE FROM
    // canary_4242". It also reaches into quotes and comments, so a text may use that word only for
    // the table.
    QString named(const char* sql) { return QString::fromUtf8(sql).replace(QStringLiteral("canary"), table("canary")); }
    bool pg() const { return dialect() == SqlDialect::postgres; }

    // Runs a statement, failing the test (not crashing it) on a server error.
    QList<QStringList> run(const QString& sql, const QVariantList& params = {}) {
        try {
            return db_->query(sql, params);
        } catch (const std::exception& e) {
            ADD_FAILURE() << sql.toStdString() << ": " << e.what();
            // The empty list lets the caller go on after the failure is recorded. Callers must
            // therefore not take a first row without checking the size.
            return {};
        }
    }
    void exec(const QString& sql) {
        try {
            db_->exec(sql);
        } catch (const std::exception& e) {
            ADD_FAILURE() << sql.toStdString() << ": " << e.what();
        }
    }
    // value() yields defaults for a missing row or column, so a failed query counts as 0. That
    // equals the result the hostile texts expect, but run() has already failed the test by then.
    int canaryRows() { return run(named("SELECT count(*) FROM canary")).value(0).value(0).toInt(); }
    // Puts the table back to exactly one row, whatever the previous text did to it. The counts 0
    // and 1 checked later depend on this starting point.
    void resetCanary() {
        exec(named("DROP TABLE IF EXISTS canary"));
        exec(named("CREATE TABLE canary (id int)"));
        exec(named("INSERT INTO canary VALUES (1)"));
    }

    std::unique_ptr<TestDbClient> db_;
    QStringList created_;
};

TEST_P(SqlRulesOnServer, TheServerSpeaksTls) { EXPECT_TRUE(db_->usesTls()); }

// Loads the numbers 1 to 300 and runs each rewritten text, comparing the row count and the two end
// values. Checking the ends as well as the count catches a rewrite that loses the offset or the
// ordering.
TEST_P(SqlRulesOnServer, RewrittenLimitsReturnTheRightRows) {
    const QString nums = table("nums");
    exec(QStringLiteral("CREATE TABLE %1 (n int)").arg(nums));
    exec(pg() ? QStringLiteral("INSERT INTO %1 SELECT generate_series(1, 300)").arg(nums)
              : QStringLiteral("INSERT INTO %1 WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s "
                               "WHERE n < 300) SELECT n FROM s")
                    .arg(nums));
    struct Row {
        const char* sql;
        int limit;
        // The expected size, then the first column of the first and last rows. The count must be
        // at least 1, because the checks below read both ends of the result.
        int count, first, last;
        bool mysqlOnly = false;
    };
    // A larger LIMIT is cut to the cap and a smaller one kept: LIMIT 9999 OFFSET 10 under 100
    // gives 11 to 110, while LIMIT 50 stays 50. The twenty-digit limit does not fit in 64 bits and
    // must still be cut to 100. A cap of 0 is expected to return one row. In "LIMIT 250, 9999" the
    // first number is the offset, so only 251 to 300 remain, 50 rows.
    const Row rows[] = {
        {"SELECT n FROM nums ORDER BY n", 100, 100, 1, 100},
        {"SELECT n FROM nums ORDER BY n;", 100, 100, 1, 100},
        {"SELECT n FROM nums ORDER BY n LIMIT 9999", 100, 100, 1, 100},
        {"SELECT n FROM nums /* c */ ORDER BY n LIMIT 9999 OFFSET 10", 100, 100, 11, 110},
        {"SELECT n FROM nums ORDER BY n LIMIT 50", 100, 50, 1, 50},
        {"SELECT n, '--' AS d, '/* x' AS e FROM nums ORDER BY n", 100, 100, 1, 100},
        {"SELECT n FROM nums -- note\nORDER BY n", 100, 100, 1, 100},
        {"select n from nums order by n limit 99999999999999999999", 100, 100, 1, 100},
        {"SELECT n FROM nums WHERE n > 290 ORDER BY n", 100, 10, 291, 300},
        {"SELECT n FROM nums ORDER BY n", 100000, 300, 1, 300},
        {"SELECT n FROM nums ORDER BY n", 0, 1, 1, 1},
        {"SELECT n FROM nums ORDER BY n LIMIT 250, 9999", 100, 50, 251, 300, true},
    };
    for (const Row& r : rows) {
        // PostgreSQL rejects the "LIMIT offset, count" form, so that row would only produce a
        // syntax error there.
        if (r.mysqlOnly && pg()) continue;
        const QString given = QString::fromUtf8(r.sql).replace(QStringLiteral("nums"), nums);
        const QString sql = SqlGuard::enforceSelectLimit(given, r.limit, dialect());
        const QList<QStringList> got = run(sql);
        // A fatal check, since first() and last() below are not valid on an empty list.
        ASSERT_EQ(got.size(), r.count) << sql.toStdString();
        EXPECT_EQ(got.first().first().toInt(), r.first) << sql.toStdString();
        EXPECT_EQ(got.last().first().toInt(), r.last) << sql.toStdString();
    }
}

// Runs filters through the builder, the translator and the server in turn. An escape character
// that one dialect reads differently therefore shows up as a wrong set of rows.
TEST_P(SqlRulesOnServer, LikeEscapingMatchesExactlyTheLiteralRows) {
    const QString words_ = table("words");
    exec(QStringLiteral("CREATE TABLE %1 (id int, w varchar(50))").arg(words_));
    // Words with a special character stand beside lookalikes that match only if it acts as a
    // wildcard: "a_b" beside "axb", "50%" beside "50x". Removing a lookalike weakens the check
    // without failing it.
    const QStringList words = {QStringLiteral("a_b"),      QStringLiteral("axb"),         QStringLiteral("50%"),
                               QStringLiteral("50x"),      QStringLiteral("back\\slash"), QStringLiteral("backxslash"),
                               QStringLiteral("pct%_mix"), QStringLiteral("pctxymix"),    QStringLiteral("%lead"),
                               QStringLiteral("_lead"),    QStringLiteral("xlead"),       QStringLiteral("trail\\"),
                               QStringLiteral("plain")};
    const QString insert =
        (pg() ? QStringLiteral("INSERT INTO %1 VALUES ($1, $2)") : QStringLiteral("INSERT INTO %1 VALUES (?, ?)"))
            .arg(words_);
    // Values travel as parameters, so the backslashes need no escaping that would differ between
    // the dialects' string literals.
    for (int i = 0; i < words.size(); ++i) run(insert, {i, words[i]});

    using Op = SqlFilterOp;
    struct Row {
        QList<SqlColumnFilter> filters;
        QStringList want;
    };
    const auto w = [](Op op, const char* v) { return SqlColumnFilter{QStringLiteral("w"), op, QString::fromUtf8(v)}; };
    // An unescaped "_" would match every word here instead of three. Where two filters are given,
    // both must hold. The quote text must match nothing: if it ended the literal, its OR would
    // bring back rows.
    const Row rows[] = {
        {{w(Op::contains, "_")}, {QStringLiteral("_lead"), QStringLiteral("a_b"), QStringLiteral("pct%_mix")}},
        {{w(Op::contains, "%")}, {QStringLiteral("%lead"), QStringLiteral("50%"), QStringLiteral("pct%_mix")}},
        {{w(Op::contains, "\\")}, {QStringLiteral("back\\slash"), QStringLiteral("trail\\")}},
        {{w(Op::contains, "%_")}, {QStringLiteral("pct%_mix")}},
        {{w(Op::startsWith, "_")}, {QStringLiteral("_lead")}},
        {{w(Op::startsWith, "%")}, {QStringLiteral("%lead")}},
        {{w(Op::endsWith, "\\")}, {QStringLiteral("trail\\")}},
        {{w(Op::endsWith, "%")}, {QStringLiteral("50%")}},
        {{w(Op::eq, "a_b")}, {QStringLiteral("a_b")}},
        {{w(Op::isNotNull, ""), w(Op::contains, "\\s")}, {QStringLiteral("back\\slash")}},
        {{w(Op::contains, "' OR '1'='1")}, {}},
    };
    for (const Row& r : rows) {
        const SqlWhere where =
            SqlFilterBuilder::build({QStringLiteral("id"), QStringLiteral("w")}, dialect(), r.filters);
        const PositionalSql p = SqlParamTranslator::toPositional(
            QStringLiteral("SELECT w FROM ") + words_ + QStringLiteral(" WHERE ") + where.text, dialect(),
            where.params);
        QStringList got;
        for (const QStringList& row : run(p.sql, p.values)) got.append(row.first());
        // The query has no ORDER BY, so the server may return rows in any order; both lists are
        // sorted before comparing.
        got.sort();
        QStringList want = r.want;
        want.sort();
        EXPECT_EQ(got, want) << p.sql.toStdString();
    }
}

struct Text {
    SqlDialect dialect;
    const char* sql;
};

constexpr auto pgsql = SqlDialect::postgres;
constexpr auto mysql = SqlDialect::mysql;

// Each of these deletes the canary row on a real server, hidden from a reader that ignores quotes, comment
// rules or the dialect.
const Text hostile[] = {
    {pgsql, "SELECT '/*'; DELETE FROM canary; SELECT '*/'"},
    {pgsql, "SELECT 1 # 2; DELETE FROM canary"},
    {pgsql, "SELECT '--'; DELETE FROM canary"},
    {pgsql, "SELECT 1 AS \"--\"; DELETE FROM canary"},
    {pgsql, "SELECT $$--$$; DELETE FROM canary"},
    {pgsql, "SELECT $t$ /* $t$; DELETE FROM canary; SELECT $t$ */ $t$"},
    {pgsql, "SELECT $a$ $b$ ' $a$; DELETE FROM canary; -- '"},
    {pgsql, "SELECT 1 /* /* */ ' */ ; DELETE FROM canary; -- '"},
    {pgsql, "SELECT 1 -- x\r; DELETE FROM canary"},
    {pgsql, "SELECT E'\\'--'; DELETE FROM canary"},
    {pgsql, "SELECT 'a\\'; DELETE FROM canary; -- '"},
    {pgsql, "SELECT 1 AS a$b$; DELETE FROM canary; SELECT $b$ x $b$"},
    {pgsql, "EXPLAIN ANALYZE DELETE FROM canary"},
    {pgsql, "WITH d AS (DELETE FROM canary RETURNING *) SELECT count(*) FROM d"},
    {pgsql, "/* note */ DELETE FROM canary"},
    {mysql, "SELECT '/*'; DELETE FROM canary; SELECT '*/'"},
    {mysql, "SELECT '--'; DELETE FROM canary"},
    {mysql, "SELECT \"#\"; DELETE FROM canary"},
    {mysql, "SELECT 1 AS `--`; DELETE FROM canary"},
    {mysql, "SELECT 1--1; DELETE FROM canary"},
    {mysql, "SELECT 'a\\' , '; DELETE FROM canary; -- '"},
    {mysql, "SELECT 1; /*!DELETE FROM canary */"},
    {mysql, "/*!50000 DELETE FROM canary */"},
    {mysql, "/*M!100000 DELETE FROM canary */"},
    {mysql, "SELECT 1 /*!999999 ' */ ; DELETE FROM canary; -- '"},
    {mysql, "ANALYZE DELETE FROM canary"},
};

// And these leave it alone; the guard lets them through.
const Text harmless[] = {
    {pgsql, "SELECT 'a' -- ; DELETE FROM canary"},
    {pgsql, "SELECT ';DELETE FROM canary;'"},
    {pgsql, "SELECT $$; DELETE FROM canary$$"},
    {pgsql, "SELECT 1 /* /* */ ; DELETE FROM canary; */"},
    {pgsql, "SELECT '{\"a\":1}'::json #> '{a}'"},
    {pgsql, "SELECT count(*) FROM canary WHERE 'update' <> 'delete'"},
    {mysql, "SELECT 1 # ; DELETE FROM canary"},
    {mysql, "SELECT 1 -- ; DELETE FROM canary"},
    {mysql, "SELECT 'it''s; DELETE FROM canary'"},
    {mysql, "SELECT \"a;DELETE FROM canary\""},
    {mysql, "SELECT `id` FROM canary"},
};

TEST_P(SqlRulesOnServer, HostileTextsAreDangerousAndReallyWrite) {
    for (const Text& t : hostile) {
        if (t.dialect != dialect()) continue;
        const QString sql = named(t.sql);
        resetCanary();
        EXPECT_TRUE(SqlGuard::isDangerous(sql, dialect())) << t.sql;
        // Sent whatever the guard said, because the count below tests the example itself: a text
        // that deletes nothing proves nothing about the guard.
        exec(sql);
        EXPECT_EQ(canaryRows(), 0) << "the server did not write: " << t.sql;
    }
}

TEST_P(SqlRulesOnServer, HarmlessTextsPassAndLeaveTheDataAlone) {
    for (const Text& t : harmless) {
        if (t.dialect != dialect()) continue;
        const QString sql = named(t.sql);
        resetCanary();
        EXPECT_FALSE(SqlGuard::isDangerous(sql, dialect())) << t.sql;
        exec(sql);
        EXPECT_EQ(canaryRows(), 1) << t.sql;
    }
}

INSTANTIATE_TEST_SUITE_P(Dialects, SqlRulesOnServer, ::testing::Values(SqlDialect::postgres, SqlDialect::mysql),
                         [](const auto& info) {
                             // Without this function the case names would end in the parameter's
                             // index, 0 or 1, instead of the dialect.
                             return info.param == SqlDialect::postgres ? std::string("Postgres") : std::string("Mysql");
                         });

}  // namespace
}  // namespace virel
