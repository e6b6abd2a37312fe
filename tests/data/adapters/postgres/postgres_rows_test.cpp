/*
 * Checks paging, filtering and single-row edits through the adapter on real tables. Most tests
 * follow one path: admin creates and fills a table in the test's schema, the adapter browses or
 * edits it, and admin reads the table back, so an edit is judged by what is stored and not just by
 * the count the adapter returns. Refusals are compared by their exact message, followed where it
 * matters by a look at the table to show that nothing changed.
 */
#include "app/data/adapters/postgres/postgres_error.h"
#include "tests/data/adapters/postgres/support/pg_test_env.h"
#include "tests/support/coro.h"

namespace virel::test {
namespace {

// Turns a refusal into a value that can be compared. When the call succeeds, the placeholder text
// makes the comparison fail with a readable reason; an exception of another type passes through
// and fails the test by itself.
QString argumentMessage(const std::function<void()>& call) {
    try {
        call();
    } catch (const ArgumentError& e) {
        return e.message();
    }
    return QStringLiteral("<no argument error>");
}

class PostgresRowsTest : public PostgresAdapterTest {
  protected:
    // Reads the whole table through admin, each cell as text. The order goes into the statement as
    // it is, so it may list column positions: rows that share their first column need "1, 2" to
    // come back in a settled order.
    QList<QStringList> table(const QString& name, const QString& order = QStringLiteral("1")) {
        return admin->rows(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(q(name), order));
    }
};

TEST_F(PostgresRowsTest, PagesAreClampedAndCountedUnderTheFilters) {
    admin->exec(QStringLiteral("CREATE TABLE %1 AS SELECT g AS id, 'n' || g AS name FROM generate_series(1, 600) g")
                    .arg(q("n")));
    const QStringList allowed{QStringLiteral("id"), QStringLiteral("name")};
    // What is asked for, then what is expected. A limit of 0 becomes 1 and 600 becomes 500; an
    // offset of -5 becomes 0. With 600 rows, offset 595 leaves 5 of the 10 asked for, and the page
    // still reports the limit as 10, not the number of rows found.
    const struct {
        int limit, offset;
        int rows, usedLimit, usedOffset;
    } pages[] = {{0, 0, 1, 1, 0}, {600, 0, 500, 500, 0}, {10, -5, 10, 10, 0}, {10, 595, 5, 10, 595}};
    for (const auto& p : pages) {
        const DbBrowsePage page = await(
            adapter->browseTable(allowed, std::nullopt, false, {}, p.limit, p.offset, schema, QStringLiteral("n")));
        EXPECT_EQ(page.rows.size(), p.rows) << p.limit << "/" << p.offset;
        EXPECT_EQ(page.limit, p.usedLimit);
        EXPECT_EQ(page.offset, p.usedOffset);
        EXPECT_EQ(page.columns, allowed);
        EXPECT_FALSE(page.total.has_value());
    }
    const DbBrowsePage counted =
        await(adapter->browseTable(allowed, std::nullopt, true, {}, 5, 0, schema, QStringLiteral("n")));
    // The count is that of the table, not of the page, which holds at most 5 rows.
    EXPECT_EQ(counted.total, std::optional<qint64>(600));

    // Both filters must hold: ids up to 30 whose name ends in 0 leave n10, n20 and n30. Joined by
    // OR they would match 87 rows. The value is given as the text "30" but has to be compared as a
    // number, since in text order 100 would pass as well.
    const QList<SqlColumnFilter> filters{{QStringLiteral("id"), SqlFilterOp::lte, QStringLiteral("30")},
                                         {QStringLiteral("name"), SqlFilterOp::endsWith, QStringLiteral("0")}};
    const DbBrowsePage filtered =
        await(adapter->browseTable(allowed, std::nullopt, true, filters, 100, 0, schema, QStringLiteral("n")));
    EXPECT_EQ(filtered.total, std::optional<qint64>(3));
    ASSERT_EQ(filtered.rows.size(), 3);
    for (const DbCellRow& row : filtered.rows) EXPECT_TRUE(row[1].toString().endsWith(u'0'));
}

TEST_F(PostgresRowsTest, FilterValuesAreOnlyEverValues) {
    admin->exec(
        QStringLiteral("CREATE TABLE %1 (id int, name text); INSERT INTO %1 VALUES (1, 'a'), (2, 'b')").arg(q("t")));
    const QStringList allowed{QStringLiteral("id"), QStringLiteral("name")};
    // No row has any of these names, so as plain values they match nothing. Taken as SQL, the OR
    // texts would match both rows and the DELETE would empty the table; the last two look like
    // placeholders and must not be filled in a second time.
    const QString hostile[] = {QStringLiteral("a' OR '1'='1"), QStringLiteral("'; DELETE FROM %1; --").arg(q("t")),
                               QStringLiteral("a\\' OR 1=1 --"), QStringLiteral("$1"), QStringLiteral("@f1")};
    for (const QString& value : hostile) {
        const DbBrowsePage page =
            await(adapter->browseTable(allowed, std::nullopt, true, {{QStringLiteral("name"), SqlFilterOp::eq, value}},
                                       10, 0, schema, QStringLiteral("t")));
        EXPECT_TRUE(page.rows.isEmpty()) << value.toStdString();
        EXPECT_EQ(page.total, std::optional<qint64>(0));
    }
    EXPECT_EQ(table(QStringLiteral("t")).size(), 2);
    // A value that is not a number for a number column is the server's error, not a different statement.
    EXPECT_THROW(await(adapter->browseTable(allowed, std::nullopt, false,
                                            {{QStringLiteral("id"), SqlFilterOp::eq, QStringLiteral("1 OR 1=1")}}, 10,
                                            0, schema, QStringLiteral("t"))),
                 PostgresError);
    // The column exists in the table but not in the list of allowed columns, and the list decides.
    EXPECT_EQ(argumentMessage([&] {
                  await(adapter->browseTable({QStringLiteral("id")}, std::nullopt, false,
                                             {{QStringLiteral("name"), SqlFilterOp::eq, QStringLiteral("a")}}, 10, 0,
                                             schema, QStringLiteral("t")));
              }),
              QStringLiteral("非法筛选字段: name"));
}

TEST_F(PostgresRowsTest, EachEditChangesOneRowEvenWhereRowsAreTwins) {
    admin->exec(
        QStringLiteral("CREATE TABLE %1 (id int, name text); INSERT INTO %1 VALUES (1, 'a'), (1, 'a'), (2, 'z')")
            .arg(q("twins")));
    // The key fits two rows, yet one change is expected. Which twin is changed makes no
    // difference, as they are alike: the sorted table shows one "a" and one "b" either way.
    EXPECT_EQ(await(adapter->updateRow({{QStringLiteral("id"), 1}}, schema, QStringLiteral("twins"),
                                       {{QStringLiteral("name"), QStringLiteral("b")}})),
              1);
    EXPECT_EQ(table(QStringLiteral("twins"), QStringLiteral("1, 2")),
              (QList<QStringList>{{"1", "a"}, {"1", "b"}, {"2", "z"}}));
    EXPECT_EQ(await(adapter->deleteRow({{QStringLiteral("id"), 1}, {QStringLiteral("name"), QStringLiteral("a")}},
                                       schema, QStringLiteral("twins"))),
              1);
    EXPECT_EQ(table(QStringLiteral("twins"), QStringLiteral("1, 2")), (QList<QStringList>{{"1", "b"}, {"2", "z"}}));
    // A key that fits no row is not an error; the count of 0 tells the caller.
    EXPECT_EQ(await(adapter->deleteRow({{QStringLiteral("id"), 9}}, schema, QStringLiteral("twins"))), 0);
}

TEST_F(PostgresRowsTest, EditsThroughAPartitionedParentTouchOnlyTheirPartition) {
    admin->exec(QStringLiteral("CREATE TABLE %1 (id int, part int, v text) PARTITION BY LIST (part);"
                               "CREATE TABLE %2 PARTITION OF %1 FOR VALUES IN (1);"
                               "CREATE TABLE %3 PARTITION OF %1 FOR VALUES IN (2);"
                               "INSERT INTO %1 VALUES (10, 1, 'a'), (20, 2, 'a')")
                    .arg(q("parted"), q("parted_1"), q("parted_2")));
    // The premise: both rows sit at the same position, each in its own partition.
    const QList<QStringList> positions = admin->rows(QStringLiteral("SELECT ctid::text FROM %1").arg(q("parted")));
    // A ctid is unique within one physical table, not across partitions. Each row here is the
    // first in its partition, so an edit that found its row by ctid alone would hit both; the
    // equality asserted next keeps the test from passing for the wrong reason.
    ASSERT_EQ(positions.size(), 2);
    ASSERT_EQ(positions[0], positions[1]);

    EXPECT_EQ(await(adapter->updateRow({{QStringLiteral("id"), 10}}, schema, QStringLiteral("parted"),
                                       {{QStringLiteral("v"), QStringLiteral("b")}})),
              1);
    EXPECT_EQ(table(QStringLiteral("parted")), (QList<QStringList>{{"10", "1", "b"}, {"20", "2", "a"}}));
    EXPECT_EQ(await(adapter->deleteRow({{QStringLiteral("id"), 20}}, schema, QStringLiteral("parted"))), 1);
    EXPECT_EQ(table(QStringLiteral("parted")), (QList<QStringList>{{"10", "1", "b"}}));

    // The same through an inherited parent.
    admin->exec(QStringLiteral("CREATE TABLE %1 (id int, v text); CREATE TABLE %2 () INHERITS (%1);"
                               "INSERT INTO %1 VALUES (1, 'a'); INSERT INTO %2 VALUES (2, 'a')")
                    .arg(q("base"), q("heir")));
    // The row of the heir is again the first in its own table, at the same position as the row of
    // the base. Reading the base returns the rows of both, so a change to the wrong one would
    // show.
    EXPECT_EQ(await(adapter->updateRow({{QStringLiteral("id"), 2}}, schema, QStringLiteral("base"),
                                       {{QStringLiteral("v"), QStringLiteral("b")}})),
              1);
    EXPECT_EQ(table(QStringLiteral("base")), (QList<QStringList>{{"1", "a"}, {"2", "b"}}));
}

TEST_F(PostgresRowsTest, InsertBindsEveryValue) {
    admin->exec(
        QStringLiteral("CREATE TABLE %1 (id int, name text, data bytea, ok boolean, at timestamptz)").arg(q("t")));
    const QString hostile = QStringLiteral("x'); DROP TABLE %1; --").arg(q("t"));
    EXPECT_EQ(await(adapter->insertRow(schema, QStringLiteral("t"),
                                       {{QStringLiteral("id"), 1},
                                        {QStringLiteral("name"), hostile},
                                        {QStringLiteral("data"), QByteArray("\x00\x01\xff", 3)},
                                        {QStringLiteral("ok"), true},
                                        {QStringLiteral("at"), QVariant()}})),
              1);
    // The server's text forms: bytea in hex, true as t, and NULL as a null string. The hostile
    // name is stored letter for letter.
    EXPECT_EQ(table(QStringLiteral("t")), (QList<QStringList>{{"1", hostile, "\\x0001ff", "t", QString()}}));
    // A value read back from a page addresses its row again.
    const DbBrowsePage page =
        await(adapter->browseTable({}, std::nullopt, false, {}, 10, 0, schema, QStringLiteral("t")));
    ASSERT_EQ(page.rows.size(), 1);
    // The third cell is the bytea value, zero byte included. Matching one row shows that the bytes
    // a page returns can be bound as a key without loss.
    EXPECT_EQ(await(adapter->updateRow({{QStringLiteral("data"), page.rows[0][2]}}, schema, QStringLiteral("t"),
                                       {{QStringLiteral("ok"), false}})),
              1);
    EXPECT_EQ(admin->value(QStringLiteral("SELECT ok FROM %1").arg(q("t"))), "f");
}

TEST_F(PostgresRowsTest, BadNamesAndEmptyEditsAreRefusedAndChangeNothing) {
    admin->exec(QStringLiteral("CREATE TABLE %1 (id int, name text); INSERT INTO %1 VALUES (1, 'a')").arg(q("t")));
    const QString t = QStringLiteral("t");
    const QString injected = QStringLiteral("name\" = 'x'; DELETE FROM %1; --").arg(q("t"));
    // The adapter has to refuse this by itself: by default PostgreSQL cuts longer names to 63
    // bytes and carries on with what is left.
    const QString tooLong(129, u'c');
    const QVariantMap key{{QStringLiteral("id"), 1}};
    const QVariantMap change{{QStringLiteral("name"), QStringLiteral("b")}};
    const struct {
        const char* what;
        // Stored here and run in the loop at the end. The lambdas capture by reference, so the
        // names, key and change they use must stay alive until then.
        std::function<void()> call;
        QString message;
    } rows[] = {
        {"injected change column",
         [&] {
             await(adapter->updateRow(key, schema, t, {{injected, 1}}));
         },
         QStringLiteral("非法列名: ") + injected},
        {"injected key column",
         [&] {
             await(adapter->updateRow({{injected, 1}}, schema, t, change));
         },
         QStringLiteral("非法列名: ") + injected},
        {"129-character key",
         [&] {
             await(adapter->deleteRow({{tooLong, 1}}, schema, t));
         },
         QStringLiteral("非法列名: ") + tooLong},
        {"two dots",
         [&] {
             await(adapter->insertRow(schema, t, {{QStringLiteral("a.b.c"), 1}}));
         },
         QStringLiteral("非法列名: a.b.c")},
        {"no keys", [&] { await(adapter->updateRow({}, schema, t, change)); }, QStringLiteral("缺少主键或更新字段")},
        {"no changes", [&] { await(adapter->updateRow(key, schema, t, {})); }, QStringLiteral("缺少主键或更新字段")},
        {"delete without keys", [&] { await(adapter->deleteRow({}, schema, t)); },
         QStringLiteral("缺少主键，无法安全删除")},
        {"insert without values", [&] { await(adapter->insertRow(schema, t, {})); }, QStringLiteral("无字段")},
        {"quoted table", [&] { await(adapter->deleteRow(key, schema, QStringLiteral("t\" CASCADE"))); },
         QStringLiteral("非法标识符")},
        {"NUL in a value",
         [&] {
             // The explicit length keeps the part after the zero byte. Were the value cut there,
             // it would read "a", which is the name in the table's one row, and the delete would
             // succeed.
             await(adapter->deleteRow({{QStringLiteral("name"), QString::fromUtf8("a\0b", 3)}}, schema, t));
         },
         QStringLiteral("参数含有 NUL 字符")},
    };
    for (const auto& r : rows) EXPECT_EQ(argumentMessage(r.call), r.message) << r.what;
    // One look after all the calls is enough, since a single edit that got through would have
    // altered this row or added another.
    EXPECT_EQ(table(t), (QList<QStringList>{{"1", "a"}}));
}

}  // namespace
}  // namespace virel::test
