/*
 * Runs SQL texts through the adapter against a live PostgreSQL server and checks row and length
 * caps, cell kinds, read-only mode, cancelling and time-outs. Each test has a schema of its own
 * and two ways in: the text under test goes through adapter, while admin, a separate connection,
 * sets up tables and looks at the outcome. Statements of one test share the adapter's session, so
 * what an earlier one leaves behind, such as an open transaction or a setting, is often what a
 * later one checks. The time-out fixtures shorten the adapter's limits by overriding limits().
 */
#include "app/data/adapters/db/read_only_refusal.h"
#include "app/data/adapters/postgres/postgres_error.h"
#include "tests/data/adapters/postgres/support/pg_test_env.h"
#include "tests/support/coro.h"
#include "tests/support/failure_code.h"

#include <QFile>

#include <cmath>

namespace virel::test {
namespace {

class PostgresQueryTest : public PostgresAdapterTest {
  protected:
    // Waits for the result on the spot, so a failed statement surfaces as an exception in the
    // calling test. The nullopt stands where a cancel token would go.
    VirelQueryResult run(const QString& sql, int limit = 1000, bool readOnly = false) {
        return await(adapter->query(sql, std::nullopt, limit, readOnly));
    }
};

TEST_F(PostgresQueryTest, TheRowLimitHoldsHoweverTheTextAsksForRows) {
    // 6000 rows are more than the largest count expected below, so the runs that ask for 9000 stop
    // at 5000 because of the cap and not for want of rows.
    admin->exec(QStringLiteral("CREATE TABLE %1 AS SELECT g FROM generate_series(1, 6000) g").arg(q("n")));
    const struct {
        QString sql;
        // The limit asked for, beside the rows expected from it: 0 is raised to 1, 9000 is brought
        // down to 5000, and a smaller LIMIT in the text itself, 20, wins over 1000.
        int limit;
        int rows;
        QString column = QStringLiteral("g");
    } rows[] = {
        // A single SELECT gets a LIMIT of its own.
        {QStringLiteral("SELECT g FROM %1 WHERE g <= 3000").arg(q("n")), 1000, 1000},
        {QStringLiteral("SELECT g FROM %1").arg(q("n")), 0, 1},
        {QStringLiteral("SELECT g FROM %1").arg(q("n")), 9000, 5000},
        {QStringLiteral("SELECT g FROM %1 LIMIT 20").arg(q("n")), 1000, 20},
        // Texts the LIMIT rewrite leaves alone stop at the cap all the same.
        {QStringLiteral("TABLE %1").arg(q("n")), 1000, 1000},
        {QStringLiteral("WITH x AS (SELECT g FROM %1) SELECT * FROM x").arg(q("n")), 1000, 1000},
        {QStringLiteral("VALUES (1), (2), (3)"), 2, 2, QStringLiteral("column1")},
        {QStringLiteral("TABLE %1").arg(q("n")), 9000, 5000},
        {QStringLiteral("SELECT 1; TABLE %1").arg(q("n")), 10, 10},
    };
    for (const auto& r : rows) {
        const VirelQueryResult result = run(r.sql, r.limit);
        EXPECT_EQ(result.rows.size(), r.rows) << r.sql.toStdString() << " at " << r.limit;
        // For "SELECT 1; TABLE ..." this also proves which result came back: the first statement's
        // column is not called g, so the rows must be those of the last one.
        EXPECT_EQ(result.columns, QStringList{r.column}) << r.sql.toStdString();
        EXPECT_EQ(result.affectedRows, 0) << r.sql.toStdString();
    }
}

// Finds the line of the process status that starts with field and returns its number in KiB, or -1
// when the file or the line is missing. The field has to include its colon: with "VmRSS:", a line
// "VmRSS:   51200 kB" is cut to "51200 kB" and then to 51200.
long statusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

TEST_F(PostgresQueryTest, AMillionRowTableIsReadAtTheCapWithoutHoldingIt) {
    // Unlogged spares the server the write-ahead log. The pads alone come to 200,000,000 bytes;
    // row headers and ids carry the table past the 209,715,200 asserted below, large enough for a
    // result held in full to stand out.
    admin->exec(QStringLiteral("CREATE UNLOGGED TABLE %1 AS SELECT g AS id, repeat('x', 200) AS pad "
                               "FROM generate_series(1, 1000000) g")
                    .arg(q("big")));
    const qint64 tableBytes = admin->value(QStringLiteral("SELECT pg_relation_size('%1')").arg(q("big"))).toLongLong();
    ASSERT_GT(tableBytes, 200LL << 20);

    // The peak resident size is reset here, so the peak afterwards is the query's own.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    ASSERT_TRUE(clear.open(QIODevice::WriteOnly) && clear.write("5") == 1);
    // QFile buffers what is written, so closing it is what hands the byte to the kernel before the
    // first reading is taken.
    clear.close();
    const long before = statusKb("VmRSS:");
    const VirelQueryResult result = run(QStringLiteral("TABLE %1").arg(q("big")), 1000);
    const long peak = statusKb("VmHWM:");
    ASSERT_EQ(result.rows.size(), 1000);
    EXPECT_EQ(result.rows[999][0].toLongLong(), 1000);
    ASSERT_GT(before, 0);
    // Holding the result would take more than the table's size; reading it a row at a time takes a few MiB.
    EXPECT_LT((peak - before) * 1024, tableBytes / 4) << "grew by " << (peak - before) << " KiB";
    // The connection is ready for the next statement: the rest of the result was read to its end.
    EXPECT_EQ(run(QStringLiteral("SELECT 7")).rows[0][0].toLongLong(), 7);
}

TEST_F(PostgresQueryTest, TextsUpToTheLengthCapRunAndLongerOnesAreRefusedUnsent) {
    const QString head = QStringLiteral("SELECT 1 AS one /*");
    const QString tail = QStringLiteral("*/");
    // Padding inside a comment lengthens the text without changing its result: 262144 less 18
    // characters of head and 2 of tail leaves 262124.
    const QString exact = head + QString(262144 - head.size() - tail.size(), QLatin1Char('x')) + tail;
    ASSERT_EQ(exact.size(), 262144);
    EXPECT_EQ(run(exact).rows, (DbCellRows{{qlonglong(1)}}));

    const QString marker = uniqueName(QStringLiteral("long_"));
    const QString over = QStringLiteral("CREATE TABLE %1 (a int) /*").arg(q(marker)) + QString(262145, u'x') + tail;
    try {
        run(over.left(262145));
        FAIL() << "a text over the cap was sent";
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("SQL 过长，已拒绝执行"));
    }
    EXPECT_EQ(admin->value(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = $1"), {marker}), "0");
}

TEST_F(PostgresQueryTest, TheUsersTextIsSentAsItIs) {
    // Operators that look like named parameters stay operators; several statements run, the last result shows.
    const VirelQueryResult ops =
        run(QStringLiteral("SELECT '{1,2}'::int[] @> '{1}'::int[] AS contains, to_tsvector('simple', 'cat dog') @@ "
                           "to_tsquery('simple', 'cat') AS matches, "
                           "'@schema' AS text"));
    EXPECT_EQ(ops.columns,
              (QStringList{QStringLiteral("contains"), QStringLiteral("matches"), QStringLiteral("text")}));
    EXPECT_EQ(ops.rows, (DbCellRows{{true, true, QStringLiteral("@schema")}}));

    const VirelQueryResult several = run(QStringLiteral("CREATE TABLE %1 (a int); INSERT INTO %1 VALUES (1), (2); "
                                                        "SELECT count(*) AS n FROM %1")
                                             .arg(q("m")));
    EXPECT_EQ(several.columns, QStringList{QStringLiteral("n")});
    EXPECT_EQ(several.rows, (DbCellRows{{qlonglong(2)}}));

    const VirelQueryResult update = run(QStringLiteral("UPDATE %1 SET a = a + 1").arg(q("m")));
    EXPECT_TRUE(update.columns.isEmpty());
    EXPECT_TRUE(update.rows.isEmpty());
    EXPECT_EQ(update.affectedRows, 2);
    const VirelQueryResult returning = run(QStringLiteral("DELETE FROM %1 WHERE a = 2 RETURNING a").arg(q("m")));
    EXPECT_EQ(returning.affectedRows, 1);
    EXPECT_EQ(returning.rows, (DbCellRows{{qlonglong(2)}}));
    EXPECT_GE(returning.elapsedMs, 0);

    // An error ends the text; the statements after it never run.
    EXPECT_THROW(run(QStringLiteral("INSERT INTO %1 VALUES (10); SELECT 1/0; INSERT INTO %1 VALUES (11)").arg(q("m"))),
                 PostgresError);
    // Several statements sent as one text form a single implicit transaction, so the division by
    // zero also undoes the INSERT of 10 before it. The one row left holds 3: the values 1 and 2
    // became 2 and 3 in the UPDATE, and the row with 2 was deleted.
    EXPECT_EQ(admin->value(QStringLiteral("SELECT count(*) FROM %1").arg(q("m"))), "1");

    // COPY through the SQL tab neither hangs nor leaves the session unusable.
    EXPECT_TRUE(run(QStringLiteral("COPY (SELECT 1) TO STDOUT")).rows.isEmpty());
    // COPY FROM STDIN makes the server wait for data from the client. That state has to be ended
    // before the error is reported, or the SELECT that follows could not run.
    EXPECT_THROW(run(QStringLiteral("COPY %1 FROM STDIN").arg(q("m"))), PostgresError);
    EXPECT_EQ(run(QStringLiteral("SELECT 5")).rows[0][0].toLongLong(), 5);
}

TEST_F(PostgresQueryTest, CellsKeepTheirKindsAndLongOnesAreCapped) {
    const VirelQueryResult r = run(QStringLiteral(
        "SELECT NULL::int AS n, 42::int8 AS i8, (-7)::int2 AS i2, 1.5::float8 AS f, 'NaN'::float8 AS nan, "
        "'-Infinity'::float4 AS ninf, true AS b, '\\x00ff'::bytea AS bytes, 12.30::numeric AS num, 'text' AS t, "
        "'2024-01-02 03:04:05.123456+00'::timestamptz AS ts, repeat('é', 9000) AS long, "
        "decode(repeat('ab', 9000), 'hex') AS blob"));
    ASSERT_EQ(r.rows.size(), 1);
    const DbCellRow& c = r.rows[0];
    ASSERT_EQ(c.size(), r.columns.size());
    EXPECT_TRUE(c[0].isNull());
    EXPECT_EQ(c[1], QVariant(qlonglong(42)));
    EXPECT_EQ(c[2], QVariant(qlonglong(-7)));
    EXPECT_EQ(c[3], QVariant(1.5));
    EXPECT_TRUE(std::isnan(c[4].toDouble()));
    EXPECT_EQ(c[5].toDouble(), -INFINITY);
    EXPECT_EQ(c[6], QVariant(true));
    EXPECT_EQ(c[7], QVariant(QByteArray("\x00\xff", 2)));
    // numeric stays text: as a double, 12.30 would lose its last zero.
    EXPECT_EQ(c[8], QVariant(QStringLiteral("12.30")));
    EXPECT_EQ(c[9], QVariant(QStringLiteral("text")));
    // The server's own text: microseconds and the zone survive.
    EXPECT_EQ(c[10], QVariant(QStringLiteral("2024-01-02 03:04:05.123456+00")));
    // The cap counts characters, not bytes: é takes two bytes in UTF-8, yet 8192 of them are kept.
    // The mark after them gives the full length.
    EXPECT_EQ(c[11].toString(), QString(8192, u'é') + QStringLiteral("…<截断 9000 字符>"));
    EXPECT_EQ(c[12], QVariant(QStringLiteral("<BLOB 9000B 已省略>")));
}

TEST_F(PostgresQueryTest, ReadOnlyRunsInATransactionThatIsAlwaysRolledBack) {
    admin->exec(QStringLiteral("CREATE TABLE %1 (a int); CREATE SEQUENCE %2").arg(q("ro"), q("ro_seq")));
    // Writes are refused before anything is sent.
    const QString writes[] = {
        QStringLiteral("INSERT INTO %1 VALUES (1)").arg(q("ro")),
        QStringLiteral("SELECT nextval('%1')").arg(q("ro_seq")),
        QStringLiteral("WITH w AS (INSERT INTO %1 VALUES (2) RETURNING a) SELECT * FROM w").arg(q("ro")),
        QStringLiteral("CREATE TABLE %1 (a int)").arg(q("ro_new")),
    };
    // Two of these texts start like reads: nextval inside a SELECT, and an INSERT inside a WITH.
    // Judging a text by its first word would let both through.
    for (const QString& sql : writes) {
        try {
            run(sql, 10, true);
            ADD_FAILURE() << "ran in read-only mode: " << sql.toStdString();
        } catch (const VirelException& e) {
            EXPECT_TRUE(e.hasCode(readOnlyRefusalCode())) << sql.toStdString() << ": " << e.message().toStdString();
        }
    }
    EXPECT_EQ(admin->value(QStringLiteral("SELECT count(*) FROM %1").arg(q("ro"))), "0");
    EXPECT_EQ(admin->value(QStringLiteral("SELECT last_value FROM %1").arg(q("ro_seq"))), "1");

    // The session is reset after a read-only run: its temporary tables and settings are gone.
    run(QStringLiteral("CREATE TEMP TABLE ro_temp (a int)"));
    // The last argument, false, makes the setting outlive its own statement; otherwise it would be
    // gone without any reset and the check below would prove nothing.
    run(QStringLiteral("SELECT set_config('virel.probe', 'on', false)"));
    EXPECT_EQ(run(QStringLiteral("SELECT 1"), 10, true).rows.size(), 1);
    EXPECT_EQ(run(QStringLiteral("SELECT to_regclass('pg_temp.ro_temp') IS NULL")).rows[0][0], QVariant(true));
    // The true makes an unknown setting read as NULL instead of an error. QString() equals an
    // empty string as well as a null one, so either answer counts as gone.
    EXPECT_EQ(run(QStringLiteral("SELECT current_setting('virel.probe', true)")).rows[0][0].toString(), QString());
}

TEST_F(PostgresQueryTest, ReadOnlyReadsWorkAndErrorsLeaveNothingOpen) {
    EXPECT_EQ(run(QStringLiteral("SELECT 2 AS two"), 10, true).rows, (DbCellRows{{qlonglong(2)}}));
    EXPECT_THROW(run(QStringLiteral("SELECT 1/0"), 10, true), PostgresError);
    EXPECT_EQ(run(QStringLiteral("SHOW transaction_read_only"), 10, true).rows[0][0].toString(), QStringLiteral("on"));
    // Outside read-only mode the session is as it was: read-write, no transaction open.
    EXPECT_EQ(run(QStringLiteral("SHOW transaction_read_only")).rows[0][0].toString(), QStringLiteral("off"));
    // now() is fixed when the transaction starts, statement_timestamp() when the statement does.
    // They agree here because the SELECT starts its own transaction; in one left open earlier they
    // would differ.
    EXPECT_EQ(run(QStringLiteral("SELECT now() = statement_timestamp()")).rows[0][0], QVariant(true));

    // Inside a transaction of the user's own there is no read-only wall to raise: refused, and the user's
    // transaction is left as it was.
    run(QStringLiteral("BEGIN"));
    run(QStringLiteral("CREATE TABLE %1 (a int)").arg(q("mine")));
    try {
        run(QStringLiteral("SELECT 1"), 10, true);
        FAIL() << "ran read-only inside the user's transaction";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("只读模式下不能在未结束的事务中执行，请先结束当前事务"));
    }
    // Had the refusal aborted the transaction, this COMMIT would act as a rollback and the table
    // would be missing from the count below.
    run(QStringLiteral("COMMIT"));
    EXPECT_EQ(admin->value(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'mine' AND "
                                          "relnamespace = $1::regnamespace"),
                           {schema}),
              "1");
}

TEST_F(PostgresQueryTest, ACancelledQueryEndsAtOnceWhileTheServerStillRunsIt) {
    const QString marker = uniqueName(QStringLiteral("sleep_"));
    QueryCancelToken token;
    // The statement waits for a table lock held by another session, so it cannot finish by itself,
    // however slowly the test runs. That is what makes the count of 1 after the cancel a firm sign
    // that the server is still busy with it.
    QCoro::Task<VirelQueryResult> sleeping = adapter->query(heldStatement(marker), token, 10);
    // Cancelling sooner could hit a statement that has not reached the server yet, and the later
    // count of 1 would fail.
    waitForRunning(marker, 1);
    token.cancel();
    QString message;
    EXPECT_EQ(failureCode(std::move(sleeping), &message), QStringLiteral("cancelled"));
    EXPECT_EQ(message, QStringLiteral("已取消"));
    // The answer came before the statement ended: the server still runs it.
    EXPECT_EQ(running(marker), 1);
    // The interrupt that follows a stop ends it there too.
    await(adapter->interrupt());
    waitForRunning(marker, 0);
    EXPECT_EQ(run(QStringLiteral("SELECT 3")).rows[0][0].toLongLong(), 3);
}

class PostgresStatementTimeoutTest : public PostgresAdapterTest {
  protected:
    // SetUp reaches this through connectedAdapter() while it builds the adapter, so the short
    // limit already holds for the first statement of the test.
    PostgresLimits limits() const override {
        PostgresLimits l;
        l.statementTimeout = std::chrono::milliseconds(300);
        return l;
    }
};

TEST_F(PostgresStatementTimeoutTest, TheClientsTimeOutCancelsOnTheServerAndKeepsTheSession) {
    const QString marker = uniqueName(QStringLiteral("slow_"));
    const QString pid =
        await(adapter->query(QStringLiteral("SELECT pg_backend_pid()"), std::nullopt, 1)).rows[0][0].toString();
    QString message;
    EXPECT_EQ(failureCode(adapter->query(QStringLiteral("SELECT pg_sleep(30), '%1'").arg(marker), std::nullopt, 10),
                          &message),
              QStringLiteral("timeout"));
    // The text says 60s although the limit here is 300 ms: the test expects fixed wording, not one
    // derived from the limit.
    EXPECT_EQ(message, QStringLiteral("查询超时（60s），请缩小结果集或加条件"));
    // Read once, without polling: when the time-out is reported, the statement must already have
    // ended on the server.
    EXPECT_EQ(running(marker), 0);
    // The same session goes on.
    EXPECT_EQ(await(adapter->query(QStringLiteral("SELECT pg_backend_pid()"), std::nullopt, 1)).rows[0][0].toString(),
              pid);

    // Catalogue and browse statements have the same time-out, with their own text.
    admin->exec(QStringLiteral("CREATE VIEW %1 AS SELECT pg_sleep(30)::text AS x").arg(q("slow")));
    EXPECT_EQ(
        failureCode(adapter->browseTable({}, std::nullopt, false, {}, 10, 0, schema, QStringLiteral("slow")), &message),
        QStringLiteral("timeout"));
    EXPECT_EQ(message, QStringLiteral("查询超时（60s）"));
    EXPECT_TRUE(await(adapter->ping(false)));
}

class PostgresRaceLimitTest : public PostgresAdapterTest {
  protected:
    PostgresLimits limits() const override {
        PostgresLimits l;
        l.queryLimit = std::chrono::milliseconds(200);
        l.catalogueLimit = std::chrono::milliseconds(200);
        return l;
    }
};

TEST_F(PostgresRaceLimitTest, TheOuterLimitsFailWithTheirTexts) {
    const QString marker = uniqueName(QStringLiteral("race_"));
    QString message;
    EXPECT_EQ(failureCode(adapter->query(QStringLiteral("SELECT pg_sleep(30), '%1'").arg(marker), std::nullopt, 10),
                          &message),
              QStringLiteral("timeout"));
    EXPECT_EQ(message, QStringLiteral("查询超时（60s），请缩小结果集或加条件"));
    // The test stops the sleep itself and waits until it is gone, because the browse below uses
    // the same adapter and should meet its own limit, not a leftover statement.
    await(adapter->interrupt());
    waitForRunning(marker, 0);

    admin->exec(QStringLiteral("CREATE VIEW %1 AS SELECT pg_sleep(30)::text AS x").arg(q("slow")));
    EXPECT_EQ(
        failureCode(adapter->browseTable({}, std::nullopt, false, {}, 10, 0, schema, QStringLiteral("slow")), &message),
        QStringLiteral("timeout"));
    EXPECT_EQ(message, QStringLiteral("查询超时（60s）"));
    await(adapter->interrupt());
    // A browse statement offers no place for a marker, so the quoted view name serves to find it.
    waitForRunning(QStringLiteral("\"slow\""), 0);
}

}  // namespace
}  // namespace virel::test
