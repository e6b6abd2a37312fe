/*
 * Runs SQL against a live server through the adapter and checks what comes back: row limits,
 * several statements in one text, cell types, read-only mode and character sets. The tests go
 * through a small helper that awaits the query and hands back its result, or lets its exception
 * out. Table browsing serves as the second path, over the binary protocol, whose cells must equal
 * those of the text protocol. Tests that stop, cut or fail a statement then use the same session
 * again, because a result left unread would put the next command out of step.
 */
#include "app/core/results/cell_cap.h"
#include "app/data/adapters/db/read_only_refusal.h"
#include "app/data/adapters/db/sql_text_limit.h"
#include "app/data/adapters/mysql/mysql_error.h"
#include "tests/data/adapters/mysql/support/mysql_test_env.h"
#include "tests/support/coro.h"

#include <QDate>
#include <QDateTime>

#include <limits>

namespace virel::test {
namespace {

class MysqlQueryTest : public MysqlAdapterTest {
  protected:
    // Passes no cancel token, so a query here ends by its result or its error. The defaults are
    // the adapter's own row limit and a writable session.
    VirelQueryResult run(const QString& sql, int maxRows = MysqlAdapter::defaultMaxRows, bool readOnly = false) {
        return await(adapter->query(sql, std::nullopt, maxRows, readOnly));
    }
    // The error number of the MySQL error the query fails with, 0 when it succeeds.
    unsigned serverError(const QString& sql, bool readOnly = false) {
        // Catches MysqlError alone: a refusal by the adapter itself leaves as another exception
        // and fails the test, instead of passing for a server error.
        try {
            run(sql, MysqlAdapter::defaultMaxRows, readOnly);
        } catch (const MysqlError& e) {
            return e.number();
        }
        return 0;
    }
    // Has to run outside read-only mode, which opens a transaction of its own and would make the
    // answer 1 each time.
    bool inTransaction() { return run(QStringLiteral("SELECT @@in_transaction")).rows[0][0].toInt() == 1; }
};

TEST_F(MysqlQueryTest, RowLimitIsClampedAndHoldsWhereTheRewriteDoesNot) {
    // Each case gives the text, the limit asked for and the rows expected. A limit of 0 counts as
    // 1 and 9000 as 5000, so the range is 1 to 5000. A table named seq_1_to_N is made up by the
    // server and holds the numbers 1 to N, so nothing has to be filled in first.
    const struct {
        const char* sql;
        int maxRows;
        qsizetype rows;
    } cases[] = {
        // The rewrite bounds a single SELECT; the adapter's own cap bounds what it leaves alone.
        {"SELECT seq FROM seq_1_to_3000", 1000, 1000},
        {"WITH s AS (SELECT seq FROM seq_1_to_3000) SELECT seq FROM s", 1000, 1000},
        {"WITH s AS (SELECT seq FROM seq_1_to_3000) SELECT seq FROM s", 0, 1},
        {"WITH s AS (SELECT seq FROM seq_1_to_6000) SELECT seq FROM s", 9000, 5000},
        {"SELECT seq FROM seq_1_to_6000", 9000, 5000},
        {"SELECT seq FROM seq_1_to_20 LIMIT 5000", 3, 3},
        {"WITH s AS (SELECT seq FROM seq_1_to_999) SELECT seq FROM s", 1000, 999},
    };
    for (const auto& c : cases) {
        const VirelQueryResult r = run(QString::fromUtf8(c.sql), c.maxRows);
        EXPECT_EQ(r.rows.size(), c.rows) << c.sql << " at " << c.maxRows;
        EXPECT_EQ(r.columns, QStringList{QStringLiteral("seq")});
        // The rows kept are the first ones, so a cut result still starts at 1.
        EXPECT_EQ(r.rows.value(0).value(0), QVariant::fromValue(qlonglong(1))) << c.sql;
    }
    // Without a limit given, 1000.
    EXPECT_EQ(await(adapter->query(QStringLiteral("WITH s AS (SELECT seq FROM seq_1_to_3000) SELECT seq FROM s"),
                                   std::nullopt))
                  .rows.size(),
              1000);
}

TEST_F(MysqlQueryTest, AStatementFarPastTheLimitIsStoppedAndTheSessionGoesOn) {
    // Compared after the stop: a reconnect would also free the adapter, but would lose the
    // session's variables, temporary tables and open transaction.
    const qint64 id = connectionId(*adapter);
    // A hundred million rows: read to the end, they would take longer than the statement's time limit.
    const VirelQueryResult r = run(QStringLiteral("WITH s AS (SELECT seq FROM seq_1_to_100000000) SELECT seq FROM s"));
    EXPECT_EQ(r.rows.size(), 1000);
    // Row 1000 holds 1000, so the rows before the stop came in order with no gap.
    EXPECT_EQ(r.rows.last().value(0).toLongLong(), 1000);
    // Same session, ready for the next statement, with nothing left running.
    EXPECT_EQ(connectionId(*adapter), id);
    EXPECT_EQ(run(QStringLiteral("SELECT 'next'")).rows[0][0].toString(), QStringLiteral("next"));
    // The session may still be finishing the last statement's bookkeeping; the stopped one must be gone.
    EXPECT_EQ(adminValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.processlist WHERE id = %1 AND "
                                        "info LIKE '%seq_1_to_100000000%'")
                             .arg(id)),
              QStringLiteral("0"));
}

TEST_F(MysqlQueryTest, EveryResultOfSeveralStatementsIsReadAndTheLastSetIsShown) {
    run(QStringLiteral("CREATE TABLE t (id INT PRIMARY KEY, v TEXT)"));
    // Four statements in one text. The 1500 rows in the middle exceed the default limit of 1000,
    // so a set that is not shown is also cut and read to its end.
    const VirelQueryResult multi =
        run(QStringLiteral("INSERT INTO t VALUES (1, 'a'), (2, 'b'); SELECT seq FROM seq_1_to_1500; "
                           "UPDATE t SET v = 'c'; SELECT id, v FROM t ORDER BY id"));
    EXPECT_EQ(multi.columns, (QStringList{QStringLiteral("id"), QStringLiteral("v")}));
    EXPECT_EQ(rowTexts(multi.rows), (QList<QStringList>{{QStringLiteral("1"), QStringLiteral("c")},
                                                        {QStringLiteral("2"), QStringLiteral("c")}}));
    // Two rows inserted plus two updated; the rows of the SELECTs are not counted.
    EXPECT_EQ(multi.affectedRows, 4);
    // The next command finds the connection in step.
    EXPECT_EQ(run(QStringLiteral("SELECT COUNT(*) FROM t")).rows[0][0].toLongLong(), 2);

    // A failing statement in the middle: its error comes back, the ones after it never ran, the session goes on.
    EXPECT_EQ(serverError(QStringLiteral("UPDATE t SET v = 'd'; SELECT * FROM missing; UPDATE t SET v = 'e'")), 1146u);
    // 'd' shows that the first UPDATE took effect and stayed, and that the one after the error did
    // not run.
    EXPECT_EQ(run(QStringLiteral("SELECT DISTINCT v FROM t")).rows[0][0].toString(), QStringLiteral("d"));
    // A result set cut at the limit in the middle of several is read to its end, so the rest still runs.
    const VirelQueryResult cut =
        run(QStringLiteral("SELECT seq FROM seq_1_to_30000; UPDATE t SET v = 'f'; SELECT seq FROM seq_1_to_5"), 10);
    // The limit of 10 cuts the first set, but the set shown is the last one, which has 5 rows.
    EXPECT_EQ(cut.rows.size(), 5);
    EXPECT_EQ(run(QStringLiteral("SELECT DISTINCT v FROM t")).rows[0][0].toString(), QStringLiteral("f"));
}

TEST_F(MysqlQueryTest, StatementsWithoutResultsReportTheirRows) {
    EXPECT_EQ(run(QStringLiteral("CREATE TABLE t (id INT)")).affectedRows, 0);
    const VirelQueryResult inserted = run(QStringLiteral("INSERT INTO t SELECT seq FROM seq_1_to_7"));
    EXPECT_TRUE(inserted.columns.isEmpty());
    EXPECT_TRUE(inserted.rows.isEmpty());
    EXPECT_EQ(inserted.affectedRows, 7);
    // A SELECT reports 0, not the 7 rows it returned.
    EXPECT_EQ(run(QStringLiteral("SELECT * FROM t")).affectedRows, 0);
    // The server's time is counted: its 200 ms sleep, to within a few milliseconds. The server times the sleep by
    // a clock of its own and has ended it a millisecond short of the client's count.
    EXPECT_GE(run(QStringLiteral("SELECT SLEEP(0.2)")).elapsedMs, 195);
}

TEST_F(MysqlQueryTest, TextLengthIsCappedInCharacters) {
    const QString head = QStringLiteral("SELECT '");
    // The head has 8 characters and the closing quote is one more, so the filler is the limit less
    // 9 and the whole text is exactly at the limit.
    const QString exact = head + QString(maxSqlTextChars - head.size() - 1, u'x') + u'\'';
    ASSERT_EQ(exact.size(), maxSqlTextChars);
    // The cell is itself cut by the cell cap: the characters kept plus the marker. The sizes alone
    // are compared, so from the marker just its length counts.
    EXPECT_EQ(run(exact).rows[0][0].toString().size(),
              CellCap::maxChars + QStringLiteral("…<截断 262135 字符>").size());
    try {
        // One trailing space is enough to be refused, so the text is measured as written, without
        // trimming.
        run(exact + u' ');
        FAIL() << "a text over the limit ran";
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("SQL 过长，已拒绝执行"));
    }
}

TEST_F(MysqlQueryTest, ColumnsOfTheSameNameEachKeepTheirCell) {
    run(
        QStringLiteral("CREATE TABLE a (id INT, name TEXT); CREATE TABLE b (id INT, a_id INT);"
                       "INSERT INTO a VALUES (1, 'one'); INSERT INTO b VALUES (10, 1)"));
    // Both tables have an id column. Cells go by position: a row keyed by column name would keep
    // just one of the ids 1 and 10.
    const VirelQueryResult r = run(QStringLiteral("SELECT * FROM a JOIN b ON b.a_id = a.id"));
    EXPECT_EQ(r.columns, (QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("id"),
                                      QStringLiteral("a_id")}));
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(rowTexts(r.rows)[0],
              (QStringList{QStringLiteral("1"), QStringLiteral("one"), QStringLiteral("10"), QStringLiteral("1")}));
}

TEST_F(MysqlQueryTest, TheUsersTextIsSentAsWritten) {
    // Colons, question marks and named-looking parameters are the user's own text, never placeholders.
    const VirelQueryResult r =
        run(QStringLiteral("SELECT ':lim' AS a, TIME '12:30:05' AS b, '?' AS c, CONCAT(':', 'off') AS d"));
    EXPECT_EQ(r.columns,
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    EXPECT_EQ(rowTexts(r.rows)[0], (QStringList{QStringLiteral(":lim"), QStringLiteral("12:30:05"), QStringLiteral("?"),
                                                QStringLiteral(":off")}));
}

TEST_F(MysqlQueryTest, CellsAreTypedAlikeThroughBothProtocols) {
    run(QStringLiteral(
        "CREATE TABLE v (i INT, big BIGINT UNSIGNED, neg BIGINT, d DECIMAL(20,6), f DOUBLE, day DATE, at DATETIME, "
        "fine DATETIME(6), ms DATETIME(3), span TIME, txt VARCHAR(20), bin VARBINARY(8), blobby BLOB, flags BIT(10), "
        "yr YEAR, nothing INT, zero DATE, doc JSON, long_text TEXT)"));
    // With an empty sql_mode the server stores the zero date whatever its default mode says. The
    // setting belongs to the session, so the INSERT must follow on the same connection.
    run(QStringLiteral("SET SESSION sql_mode = ''"));
    run(QStringLiteral(
        "INSERT INTO v VALUES (-5, 18446744073709551615, -9223372036854775808, 12345678901234.123456, 0.1, "
        "'2024-02-29', '2024-03-31 02:30:00', '2024-01-02 03:04:05.123456', '2024-01-02 03:04:05.120', '-838:59:59', "
        "'中文🙂', X'00FF', X'DEADBEEF', b'1000000001', 2024, NULL, '0000-00-00', '{\"a\": 1}', REPEAT('長', "
        "300))"));
    // The same row is read twice, as text by the query and in binary form by browsing.
    const VirelQueryResult viaText = run(QStringLiteral("SELECT * FROM v"));
    const DbBrowsePage viaBinary =
        await(adapter->browseTable({}, std::nullopt, false, database, {}, 10, 0, QStringLiteral("v")));
    ASSERT_EQ(viaText.rows.size(), 1);
    ASSERT_EQ(viaBinary.rows.size(), 1);
    EXPECT_EQ(viaText.columns, viaBinary.columns);

    // In the order of the table's columns. The largest unsigned value does not fit a signed 64-bit
    // integer, so that column gives qulonglong. Microseconds .123456 are finer than QDateTime's
    // milliseconds and stay text, while .120 becomes 120 ms. A TIME of -838:59:59 is outside
    // QTime's single day and stays text too. The bits 1000000001 are 512 + 1 = 513.
    const QList<QVariant> expected{
        QVariant::fromValue(qlonglong(-5)),
        QVariant::fromValue(qulonglong(18446744073709551615ULL)),
        QVariant::fromValue(qlonglong(std::numeric_limits<qint64>::min())),
        QStringLiteral("12345678901234.123456"),
        0.1,
        QDate(2024, 2, 29),
        // A wall-clock time that does not exist in some local zones stays as the server wrote it.
        QDateTime(QDate(2024, 3, 31), QTime(2, 30), Qt::UTC),
        QStringLiteral("2024-01-02 03:04:05.123456"),
        QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 120), Qt::UTC),
        QStringLiteral("-838:59:59"),
        QString::fromUtf8("中文🙂"),
        QByteArray::fromHex("00FF"),
        QByteArray::fromHex("DEADBEEF"),
        QVariant::fromValue(qlonglong(513)),
        QVariant::fromValue(qlonglong(2024)),
        QVariant(),
        QStringLiteral("0000-00-00"),
        QStringLiteral("{\"a\": 1}"),
        QString(300, QChar(0x9577)),
    };
    ASSERT_EQ(viaText.rows[0].size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QVariant& t = viaText.rows[0][i];
        const QVariant& b = viaBinary.rows[0][i];
        const std::string column = viaText.columns[i].toStdString();
        // Types are checked apart from values because QVariant compares numbers across types: an
        // int 5 equals a qlonglong 5, and the wrong type would go unnoticed.
        EXPECT_EQ(t.typeId(), expected[i].typeId()) << column << " (text protocol)";
        EXPECT_EQ(b.typeId(), expected[i].typeId()) << column << " (binary protocol)";
        EXPECT_EQ(t, expected[i]) << column << ": " << t.toString().toStdString();
        EXPECT_EQ(b, expected[i]) << column << ": " << b.toString().toStdString();
    }
}

// Texts around the lengths where their cells are made differently (empty, past the prepared statement's inline
// buffer, at the cap and one past it, longer than a shared block of texts), row after row, are the same cells
// through both protocols and those of one text at a time.
TEST_F(MysqlQueryTest, TextsOfEveryLengthAreAlikeThroughBothProtocols) {
    // The CONCAT of 2730 three-byte characters and 'ab' is 8190 + 2 = 8192 bytes but 2732
    // characters, and must come whole; 8193 letters are one past the cap and are cut. An empty
    // text and a NULL must stay apart, as a QString and an invalid QVariant. The empty text
    // returns at the end to follow the long ones.
    const struct {
        const char* sql;
        QVariant expected;
    } cases[] = {
        {"''", QString()},
        {"NULL", QVariant()},
        {"'x'", QStringLiteral("x")},
        {"REPEAT('b', 256)", QString(256, u'b')},
        {"REPEAT('b', 257)", QString(257, u'b')},
        {"REPEAT('c', 5000)", QString(5000, u'c')},
        {"REPEAT('a', 8192)", QString(8192, u'a')},
        {"CONCAT(REPEAT('長', 2730), 'ab')", QString(2730, QChar(0x9577)) + QStringLiteral("ab")},
        {"REPEAT('a', 8193)", CellCap::apply(QString(8193, u'a'))},
        {"CONCAT('\xc3\xa9', REPEAT('d', 40))", QStringLiteral("é") + QString(40, u'd')},
        {"''", QString()},
    };
    run(QStringLiteral("CREATE TABLE texts (id INT PRIMARY KEY, t TEXT, other VARCHAR(10))"));
    int id = 0;
    for (const auto& c : cases) {
        // %1 occurs twice and both places take the id, so row 3 gets 'o3'. After the loop id is
        // the number of rows.
        run(QStringLiteral("INSERT INTO texts VALUES (%1, %2, 'o%1')").arg(id++).arg(QString::fromUtf8(c.sql)));
    }
    const VirelQueryResult viaText = run(QStringLiteral("SELECT * FROM texts ORDER BY id"));
    const DbBrowsePage viaBinary =
        await(adapter->browseTable({}, std::nullopt, false, database, {}, 100, 0, QStringLiteral("texts")));
    ASSERT_EQ(viaText.rows.size(), id);
    ASSERT_EQ(viaBinary.rows.size(), id);
    for (int i = 0; i < id; ++i) {
        const QVariant& expected = cases[i].expected;
        // The short column after the text shows whether a long or empty neighbour shifted or
        // overwrote the next cell.
        const QVariant other = QStringLiteral("o%1").arg(i);
        for (const DbCellRow& row : {viaText.rows[i], viaBinary.rows[i]}) {
            EXPECT_EQ(row[1], expected) << cases[i].sql;
            EXPECT_EQ(row[1].typeId(), expected.typeId()) << cases[i].sql;
            EXPECT_EQ(row[2], other) << cases[i].sql;
        }
    }
}

TEST_F(MysqlQueryTest, ReadOnlyRunsInAReadOnlyTransactionThatIsAlwaysRolledBack) {
    run(QStringLiteral("CREATE TABLE t (id INT); INSERT INTO t VALUES (1)"));
    // Refused before anything is sent.
    for (const char* write : {"INSERT INTO t VALUES (2)", "UPDATE t SET id = 3"}) {
        try {
            run(QString::fromUtf8(write), MysqlAdapter::defaultMaxRows, true);
            ADD_FAILURE() << "ran in read-only mode: " << write;
        } catch (const VirelException& e) {
            EXPECT_TRUE(e.hasCode(readOnlyRefusalCode())) << write;
        }
    }
    EXPECT_FALSE(inTransaction());
    EXPECT_EQ(run(QStringLiteral("SELECT COUNT(*), MAX(id) FROM t")).rows[0][0].toLongLong(), 1);

    // The server itself reports 1 here, so the SELECT did run inside a transaction; the next check
    // shows it was ended.
    const VirelQueryResult read = run(QStringLiteral("SELECT @@in_transaction, id FROM t"), 10, true);
    EXPECT_EQ(rowTexts(read.rows)[0], (QStringList{QStringLiteral("1"), QStringLiteral("1")}));
    EXPECT_FALSE(inTransaction());

    // The error of the statement reaches the caller unchanged, and the transaction is closed on
    // this path as well.
    EXPECT_EQ(serverError(QStringLiteral("SELECT * FROM missing"), true), 1146u);
    EXPECT_FALSE(inTransaction());
    // A statement stopped past the row limit, then the rollback on the same session.
    EXPECT_EQ(
        run(QStringLiteral("WITH s AS (SELECT seq FROM seq_1_to_100000000) SELECT seq FROM s"), 100, true).rows.size(),
        100);
    EXPECT_FALSE(inTransaction());
    EXPECT_EQ(run(QStringLiteral("SELECT 1"), 10, true).rows.size(), 1);
}

TEST_F(MysqlQueryTest, ReadOnlyNeverCommitsATransactionTheUserLeftOpen) {
    // InnoDB is named because an engine without transactions would keep the row at once, and there
    // would be nothing to commit or roll back.
    run(QStringLiteral("CREATE TABLE t (id INT) ENGINE=InnoDB"));
    // Leaves the transaction open on purpose; the session keeps it between calls to run.
    run(QStringLiteral("START TRANSACTION; INSERT INTO t VALUES (1)"));
    try {
        run(QStringLiteral("SELECT 1"), 10, true);
        FAIL() << "read-only text ran inside the user's open transaction";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("当前会话有未结束的事务，只读模式不会提交它：请先提交或回滚"));
    }
    // START TRANSACTION would have committed the insert; it is still the user's to roll back.
    EXPECT_EQ(adminValue(QStringLiteral("SELECT COUNT(*) FROM t")), QStringLiteral("0"));
    // Ends the user's transaction, after which read-only mode works again on the same session and
    // finds the insert gone.
    run(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(run(QStringLiteral("SELECT COUNT(*) FROM t"), 10, true).rows[0][0].toLongLong(), 0);
}

TEST_F(MysqlQueryTest, TheServerCannotHaveAFileOfThisMachineSent) {
    run(QStringLiteral("CREATE TABLE t (line TEXT)"));
    // A file of the source tree, so that a refusal is not merely the error for a path that does
    // not exist.
    const QString file = QStringLiteral(VIREL_SOURCE_DIR "/CMakeLists.txt");
    // The second text hides the LOAD between two harmless statements, where a check of the first
    // statement alone would miss it.
    for (const QString& sql : {QStringLiteral("LOAD DATA LOCAL INFILE '%1' INTO TABLE t"),
                               QStringLiteral("SELECT 1; LOAD DATA LOCAL INFILE '%1' INTO TABLE t; SELECT 2")}) {
        EXPECT_ANY_THROW(run(sql.arg(file))) << sql.toStdString();
        // Shows that no line arrived and also that the session still answers after the refusal.
        EXPECT_EQ(run(QStringLiteral("SELECT COUNT(*) FROM t")).rows[0][0].toLongLong(), 0);
    }
}

TEST_F(MysqlQueryTest, ChineseAndFourByteTextRoundTrip) {
    // Eight characters, two of them outside the basic plane. These take four bytes each in UTF-8
    // and two units each in a QString, whose size is therefore 10, while the server's CHAR_LENGTH
    // below is 8.
    const QString text = QString::fromUtf8("数据库 🙂𠀀 ✓");
    run(QStringLiteral("CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(40)) CHARACTER SET utf8mb4"));
    EXPECT_EQ(await(adapter->insertRow(database, QStringLiteral("t"),
                                       {{QStringLiteral("id"), 1}, {QStringLiteral("name"), text}})),
              1);
    EXPECT_EQ(run(QStringLiteral("SELECT name FROM t")).rows[0][0].toString(), text);
    // Here the text travels inside the SQL itself, whereas insertRow was given it as a value; both
    // ways must reach the same characters.
    EXPECT_EQ(run(QStringLiteral("SELECT id FROM t WHERE name = '") + text + u'\'').rows.size(), 1);
    // The filter has to match on a four-byte character alone.
    const DbBrowsePage page = await(adapter->browseTable(
        {QStringLiteral("name")}, std::nullopt, true, database,
        {{QStringLiteral("name"), SqlFilterOp::contains, QString::fromUtf8("🙂")}}, 10, 0, QStringLiteral("t")));
    EXPECT_EQ(page.total, 1);
    ASSERT_EQ(page.rows.size(), 1);
    // The row still starts with id, so name is at index 1.
    EXPECT_EQ(page.rows[0][1].toString(), text);
    EXPECT_EQ(run(QStringLiteral("SELECT CHAR_LENGTH(name) FROM t")).rows[0][0].toLongLong(), 8);
}

}  // namespace
}  // namespace virel::test
