/*
 * Runs the adapter's row browsing and editing against a live server. Each test builds its tables
 * over the fixture's admin session, acts through the adapter under test, and then often counts
 * rows over the admin session again, so results are judged from a second connection. The cases
 * cover paging limits, capped cells, edits limited to one row, values that survive a round trip as
 * keys, and names, values and credentials full of SQL syntax. The fixture gives each test its own
 * database and drops it afterwards.
 */
#include "app/data/adapters/mysql/mysql_error.h"
#include "tests/data/adapters/mysql/support/mysql_test_env.h"
#include "tests/support/coro.h"

#include <QDateTime>

#include <functional>

namespace virel::test {
namespace {

class MysqlRowsTest : public MysqlAdapterTest {
  protected:
    // Puts the table and page first and defaults the rest. The allowed list names the columns a
    // filter may use, so a test that passes filters has to pass it as well.
    DbBrowsePage browse(const QString& table, int limit, int offset, bool count = false,
                        const QList<SqlColumnFilter>& filters = {}, const QStringList& allowed = {}) {
        return await(adapter->browseTable(allowed, std::nullopt, count, database, filters, limit, offset, table));
    }
    // Returns the count as text, so callers compare with strings such as "1". The table and
    // condition are pasted into the SQL as they are, so pass only fixed texts written in the test.
    QString count(const QString& table, const QString& where = QStringLiteral("1")) {
        return adminValue(QStringLiteral("SELECT COUNT(*) FROM `%1` WHERE %2").arg(table, where));
    }
};

TEST_F(MysqlRowsTest, PagesAreClampedAndCountedUnderTheFilter) {
    // seq_1_to_600 is a table of MariaDB's Sequence engine, giving the numbers 1 to 600. Ids
    // therefore equal row positions, and offset 595 has to start at id 596.
    admin(
        QStringLiteral("CREATE TABLE n (id INT PRIMARY KEY, label VARCHAR(10)); "
                       "INSERT INTO n SELECT seq, IF(seq % 2, 'odd', 'even') FROM seq_1_to_600"));
    // Limits are brought into 1 to 500 and a negative offset becomes 0: 0 gives 1, 600 gives 500,
    // -5 gives 0. An offset past the end is kept and yields an empty page; firstId 0 marks that
    // case, since it has no first row to check.
    const struct {
        int limit, offset;
        qsizetype rows;
        int usedLimit, usedOffset;
        qint64 firstId;
    } cases[] = {
        {0, 0, 1, 1, 0, 1},         {600, 0, 500, 500, 0, 1}, {10, -5, 10, 10, 0, 1},
        {10, 595, 5, 10, 595, 596}, {50, 600, 0, 50, 600, 0},
    };
    for (const auto& c : cases) {
        const DbBrowsePage p = browse(QStringLiteral("n"), c.limit, c.offset);
        EXPECT_EQ(p.rows.size(), c.rows) << c.limit << "/" << c.offset;
        EXPECT_EQ(p.limit, c.usedLimit);
        EXPECT_EQ(p.offset, c.usedOffset);
        // No total unless the caller asked for a count.
        EXPECT_FALSE(p.total.has_value());
        if (c.firstId) {
            EXPECT_EQ(p.rows.value(0).value(0).toLongLong(), c.firstId);
        }
    }
    // The total covers the table, not the page: 600 although the limit is 20.
    const DbBrowsePage counted = browse(QStringLiteral("n"), 20, 0, true);
    EXPECT_EQ(counted.total, 600);
    EXPECT_EQ(counted.columns, (QStringList{QStringLiteral("id"), QStringLiteral("label")}));

    const QStringList allowed{QStringLiteral("id"), QStringLiteral("label")};
    // The odd ids up to 100 are 1, 3 ... 99, so 50 rows. The limit of 500 leaves room for them
    // all, which lets the total and the page size agree.
    const DbBrowsePage odd = browse(QStringLiteral("n"), 500, 0, true,
                                    {{QStringLiteral("label"), SqlFilterOp::eq, QStringLiteral("odd")},
                                     {QStringLiteral("id"), SqlFilterOp::lte, QStringLiteral("100")}},
                                    allowed);
    EXPECT_EQ(odd.total, 50);
    EXPECT_EQ(odd.rows.size(), 50);
    for (const DbCellRow& r : odd.rows) EXPECT_EQ(r[1].toString(), QStringLiteral("odd"));
    try {
        // isNull takes no value, so the column name is the only thing here that can be refused.
        browse(QStringLiteral("n"), 10, 0, false, {{QStringLiteral("secret"), SqlFilterOp::isNull, {}}}, allowed);
        FAIL() << "a filter on a column outside the allowed ones ran";
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("非法筛选字段: secret"));
    }
}

TEST_F(MysqlRowsTest, PageCellsAreCapped) {
    admin(
        QStringLiteral("CREATE TABLE big (t LONGTEXT, b LONGBLOB); INSERT INTO big VALUES (REPEAT('x', 10000), "
                       "REPEAT('y', 9000))"));
    const DbBrowsePage p = browse(QStringLiteral("big"), 10, 0);
    ASSERT_EQ(p.rows.size(), 1);
    // Text is cut to its first 8192 characters and the marker gives the full length, 10000. Binary
    // data isn't cut but replaced whole by a marker with its size in bytes.
    EXPECT_EQ(p.rows[0][0].toString(), QString(8192, u'x') + QStringLiteral("…<截断 10000 字符>"));
    EXPECT_EQ(p.rows[0][1].toString(), QStringLiteral("<BLOB 9000B 已省略>"));
}

TEST_F(MysqlRowsTest, EditsChangeExactlyOneRowEvenWhenKeysRepeat) {
    // There is no primary key and the first two rows are identical, so a key of k = 1 matches
    // both. Only a limit in the statement can keep an edit to one of them.
    admin(
        QStringLiteral("CREATE TABLE twins (k INT, a VARCHAR(10), b INT); "
                       "INSERT INTO twins VALUES (1, 'x', 0), (1, 'x', 0), (2, 'z', 0)"));
    EXPECT_EQ(await(adapter->updateRow(database, {{QStringLiteral("k"), 1}}, QStringLiteral("twins"),
                                       {{QStringLiteral("a"), QStringLiteral("y")}, {QStringLiteral("b"), 5}})),
              1);
    // One twin changed and the other kept its old value.
    EXPECT_EQ(count(QStringLiteral("twins"), QStringLiteral("a = 'y' AND b = 5")), QStringLiteral("1"));
    EXPECT_EQ(count(QStringLiteral("twins"), QStringLiteral("a = 'x'")), QStringLiteral("1"));
    // The row it matched counts, also when it already held the values: only a missing row gives 0.
    EXPECT_EQ(await(adapter->updateRow(database, {{QStringLiteral("k"), 2}}, QStringLiteral("twins"),
                                       {{QStringLiteral("a"), QStringLiteral("z")}})),
              1);
    EXPECT_EQ(await(adapter->updateRow(database, {{QStringLiteral("k"), 9}}, QStringLiteral("twins"),
                                       {{QStringLiteral("a"), QStringLiteral("z")}})),
              0);

    // The rows are now (1, y, 5), (1, x, 0) and (2, z, 0). Both keys must hold together, so only
    // the second goes and two remain.
    EXPECT_EQ(await(adapter->deleteRow(database, {{QStringLiteral("k"), 1}, {QStringLiteral("a"), QStringLiteral("x")}},
                                       QStringLiteral("twins"))),
              1);
    EXPECT_EQ(count(QStringLiteral("twins")), QStringLiteral("2"));
    EXPECT_EQ(await(adapter->deleteRow(database, {{QStringLiteral("k"), 9}}, QStringLiteral("twins"))), 0);

    // An invalid QVariant is stored as NULL. Column b is left out of the insert and falls back to
    // its default, also NULL.
    EXPECT_EQ(await(adapter->insertRow(database, QStringLiteral("twins"),
                                       {{QStringLiteral("k"), 3}, {QStringLiteral("a"), QVariant()}})),
              1);
    EXPECT_EQ(count(QStringLiteral("twins"), QStringLiteral("k = 3 AND a IS NULL AND b IS NULL")), QStringLiteral("1"));
    // A server error passes on unchanged.
    try {
        await(adapter->insertRow(database, QStringLiteral("twins"), {{QStringLiteral("nope"), 1}}));
        FAIL();
    } catch (const MysqlError& e) {
        // 1054 is the server's number for an unknown column.
        EXPECT_EQ(e.number(), 1054u);
    }
}

TEST_F(MysqlRowsTest, ValuesReadFromAPageMatchTheirRowWhenSentBackAsKeys) {
    // Values that are easily damaged on the way: 02:30 on this date falls in an hour skipped by
    // the clock change in many European zones, 18446744073709551615 is beyond a signed 64-bit
    // integer, 0.1 has no exact binary form, the DATETIME(6) carries microseconds and the
    // VARBINARY starts with a zero byte.
    admin(QStringLiteral(
        "CREATE TABLE keyed (at DATETIME, fine DATETIME(6), day DATE, amount DECIMAL(12,4), ratio DOUBLE, "
        "code VARBINARY(4), big BIGINT UNSIGNED, v INT); INSERT INTO keyed VALUES ('2024-03-31 02:30:00', "
        "'2024-01-02 03:04:05.123456', '2024-02-29', 12.5, 0.1, X'00FF', 18446744073709551615, 0)"));
    const DbBrowsePage page = browse(QStringLiteral("keyed"), 10, 0);
    ASSERT_EQ(page.rows.size(), 1);
    QVariantMap keys;
    // Stops before the last column, v, which is the one being changed. The other seven are joined
    // with AND, so a single value that came back altered would make the update match 0 rows.
    for (qsizetype i = 0; i + 1 < page.columns.size(); ++i) keys.insert(page.columns[i], page.rows[0][i]);
    EXPECT_EQ(await(adapter->updateRow(database, keys, QStringLiteral("keyed"), {{QStringLiteral("v"), 1}})), 1);
    EXPECT_EQ(count(QStringLiteral("keyed"), QStringLiteral("v = 1")), QStringLiteral("1"));
}

TEST_F(MysqlRowsTest, HostileNamesStayNamesAndHostileValuesStayValues) {
    // The canary table is the target of the DROP and DELETE texts below; its one row must still be
    // there at the end.
    admin(
        QStringLiteral("CREATE TABLE canary (id INT); INSERT INTO canary VALUES (1); "
                       "CREATE TABLE notes (id INT PRIMARY KEY, body TEXT)"));
    const QString db = database, notes = QStringLiteral("notes");
    const QVariantMap one{{QStringLiteral("id"), 1}};
    const QStringList hostileNames{
        QStringLiteral("notes`; DROP TABLE canary; -- "),
        QStringLiteral("notes; DROP TABLE canary"),
        QStringLiteral("notes/**/"),
        QStringLiteral("notes' OR '1'='1"),
        QStringLiteral("`notes`"),
        QStringLiteral("notes\n"),
    };
    for (const QString& name : hostileNames) {
        // Each call puts the name where a table or a database belongs. Columns are tried
        // separately below, because there the exact server error can be checked.
        const std::function<void()> calls[] = {
            [&] { await(adapter->browseTable({}, std::nullopt, true, db, {}, 10, 0, name)); },
            [&] { await(adapter->browseTable({}, std::nullopt, true, name, {}, 10, 0, notes)); },
            [&] {
                await(adapter->updateRow(db, one, name, {{QStringLiteral("body"), 1}}));
            },
            [&] { await(adapter->deleteRow(name, one, notes)); },
            [&] { await(adapter->insertRow(db, name, one)); },
            [&] { await(adapter->tableMeta(db, name, std::nullopt)); },
            [&] { await(adapter->createTableSql(name, notes)); },
            [&] { await(adapter->listColumns(db, name)); },
        };
        // Each name is quoted whole: the server looks for a table, database or column of that very name, finds
        // none, and nothing else runs (the canary below survives). No call refuses the name itself.
        for (const auto& call : calls) {
            // A normal return is accepted as well as a server error; only a refusal counts as
            // failure. The ArgumentError handler has to stand before the general one, or the
            // latter could swallow the refusal.
            try {
                call();
            } catch (const ArgumentError& e) {
                ADD_FAILURE() << "refused " << name.toStdString() << ": " << e.message().toStdString();
            } catch (const std::exception&) {
            }
        }
        try {
            // Database, table and changed column all exist here, so the key column is all the
            // server can complain about.
            await(adapter->updateRow(db, {{name, 1}}, notes, {{QStringLiteral("body"), 1}}));
            ADD_FAILURE() << "key column " << name.toStdString();
        } catch (const ArgumentError&) {
            ADD_FAILURE() << "refused key column " << name.toStdString();
        } catch (const MysqlError& e) {
            EXPECT_EQ(e.number(), 1054u) << "unknown column " << name.toStdString();
        }
        try {
            // The name is also put on the allowed list; otherwise the filter check would refuse it
            // and the quoting would never reach the server.
            await(adapter->browseTable({name}, std::nullopt, false, db, {{name, SqlFilterOp::eq, QStringLiteral("1")}},
                                       10, 0, notes));
            ADD_FAILURE() << "filter column " << name.toStdString();
        } catch (const MysqlError& e) {
            EXPECT_EQ(e.number(), 1054u) << "unknown column " << name.toStdString();
        }
    }
    // Only a name that no server keeps is refused before anything is sent.
    EXPECT_THROW(await(adapter->browseTable({}, std::nullopt, true, db, {}, 10, 0, QString())), ArgumentError);
    try {
        await(adapter->updateRow(db, {{QString(), 1}}, notes, {{QStringLiteral("body"), 1}}));
        ADD_FAILURE() << "empty key column";
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("非法列名: "));
    }

    const QStringList hostileValues{
        QStringLiteral("x'); DROP TABLE canary; -- "),
        QStringLiteral("\\'; DELETE FROM canary; #"),
        QStringLiteral("`id`"),
        QStringLiteral("/* */ 1 OR 1=1"),
        QStringLiteral(":lim :off ? :v1"),
        QStringLiteral("\"; SELECT 1; --"),
        QString::fromUtf8("\xE5\x5C\x27 OR 1=1 -- "),
    };
    int id = 1;
    for (const QString& value : hostileValues) {
        // Each value makes a full round: inserted, found by equality and by substring, used as an
        // update key, then deleted. The table is empty again after each pass, so every count of 1
        // can only mean this value.
        EXPECT_EQ(await(adapter->insertRow(db, notes, {{QStringLiteral("id"), id}, {QStringLiteral("body"), value}})),
                  1);
        // Allowing only body limits the filter, not the columns returned: id is still cell 0, so
        // the value is read from cell 1.
        const DbBrowsePage found =
            browse(notes, 10, 0, true, {{QStringLiteral("body"), SqlFilterOp::eq, value}}, {QStringLiteral("body")});
        EXPECT_EQ(found.total, 1) << value.toStdString();
        EXPECT_EQ(found.rows.value(0).value(1).toString(), value);
        // The text must match as itself, backslashes included, which a LIKE pattern would
        // otherwise read as escapes.
        EXPECT_EQ(browse(notes, 10, 0, true, {{QStringLiteral("body"), SqlFilterOp::contains, value}},
                         {QStringLiteral("body")})
                      .total,
                  1)
            << value.toStdString();
        // The value alone finds the row. Its id moves from 1 to 101 on the first pass, and the
        // delete below needs the new id together with the unchanged body.
        EXPECT_EQ(
            await(adapter->updateRow(db, {{QStringLiteral("body"), value}}, notes, {{QStringLiteral("id"), id + 100}})),
            1);
        EXPECT_EQ(
            await(adapter->deleteRow(db, {{QStringLiteral("id"), id + 100}, {QStringLiteral("body"), value}}, notes)),
            1);
        ++id;
    }
    EXPECT_EQ(count(QStringLiteral("canary")), QStringLiteral("1"));
    EXPECT_EQ(count(QStringLiteral("notes")), QStringLiteral("0"));
}

TEST_F(MysqlRowsTest, PasswordsAndNamesCarryingSyntaxConnectAsThemselves) {
    // Accounts belong to the whole server, not to one database, so the end of this test's random
    // database name keeps the user apart from those of other runs.
    const QString user = QStringLiteral("u';x`") + database.right(6);
    const QString password = QStringLiteral("p'w;\"`x -- #/*");
    // Backslashes are doubled first; done second, the step would also double those just added
    // before the quotes. The password's p'w becomes p\'w.
    auto quoted = [](QString s) {
        return s.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    };
    // The three-argument arg() fills all places in one pass, so text brought in by one value isn't
    // searched again. The grant is needed because the connection below opens this database.
    admin(QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY '%2'; GRANT SELECT ON %3.* TO '%1'@'%'")
              .arg(quoted(user), quoted(password), database));
    // Port 0 means the environment's port, and a non-empty user makes the fixture take the
    // password given here instead of its own.
    auto own = connectAdapter(false, 0, user, password);
    // CURRENT_USER() names the account the server matched, with its host pattern, hence the @% at
    // the end.
    EXPECT_EQ(await(own->query(QStringLiteral("SELECT CURRENT_USER()"), std::nullopt)).rows[0][0].toString(),
              user + QStringLiteral("@%"));
    await(own->close());
    // TearDown drops only the database, so the account has to be removed here.
    admin(QStringLiteral("DROP USER '%1'@'%'").arg(quoted(user)));
}

}  // namespace
}  // namespace virel::test
