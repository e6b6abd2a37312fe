/*
 * Checks single-row updates, deletes and inserts made through the adapter against a real
 * PostgreSQL server. Each test creates its tables on a separate admin session, runs the edit on
 * the adapter, then reads the table back through the admin session, so the returned row count and
 * the stored data are checked independently. The cases cover rows that match the same key, rows at
 * equal positions in different partitions, values that look like SQL, and input that must be
 * refused.
 */
#include "app/data/adapters/postgres/postgres_error.h"
#include "tests/data/adapters/postgres/support/pg_test_env.h"
#include "tests/support/coro.h"

namespace virel::test {
namespace {

// Adds a table reader to the shared adapter fixture, which supplies the admin session, the adapter
// under test and the schema used here.
class PgRowEditsTest : public PostgresAdapterTest {
  protected:
    // Returns all rows as text in column order. The default order "1" is an ordinal and sorts by
    // the first column only, so a test whose rows tie there must pass more columns, or the order
    // of the result is left to the server.
    QList<QStringList> table(const QString& name, const QString& order = QStringLiteral("1")) {
        return admin->rows(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(q(name), order));
    }
};

// Duplicate rows are legal without a primary key, so a key that matches several rows must still
// change just one of them.
TEST_F(PgRowEditsTest, EachEditChangesOneRowEvenWhereRowsAreTwins) {
    admin->exec(
        QStringLiteral("CREATE TABLE %1 (id int, name text); INSERT INTO %1 VALUES (1, 'a'), (1, 'a'), (2, 'z')")
            .arg(q("twins")));
    // Both (1, 'a') rows match id = 1, yet the count must be 1, not 2.
    EXPECT_EQ(await(adapter->updateRow({{QStringLiteral("id"), 1}}, schema, QStringLiteral("twins"),
                                       {{QStringLiteral("name"), QStringLiteral("b")}})),
              1);
    // Sorting by "1, 2" settles the tie on id 1. Which twin was changed does not matter, since the
    // rows left are equal either way.
    EXPECT_EQ(table(QStringLiteral("twins"), QStringLiteral("1, 2")),
              (QList<QStringList>{{"1", "a"}, {"1", "b"}, {"2", "z"}}));
    // The keys are joined with AND: id = 1 alone would also match the row just renamed to 'b',
    // while name = 'a' narrows the choice to the untouched twin.
    EXPECT_EQ(await(adapter->deleteRow({{QStringLiteral("id"), 1}, {QStringLiteral("name"), QStringLiteral("a")}},
                                       schema, QStringLiteral("twins"))),
              1);
    EXPECT_EQ(table(QStringLiteral("twins"), QStringLiteral("1, 2")), (QList<QStringList>{{"1", "b"}, {"2", "z"}}));
    // A key that matches nothing is not an error; the edit reports 0 rows.
    EXPECT_EQ(await(adapter->deleteRow({{QStringLiteral("id"), 9}}, schema, QStringLiteral("twins"))), 0);
}

// A ctid is unique only within one physical table. An edit through a parent that picked its row by
// ctid alone could hit a row in every partition.
TEST_F(PgRowEditsTest, EditsThroughAPartitionedParentTouchOnlyTheirPartition) {
    admin->exec(QStringLiteral("CREATE TABLE %1 (id int, part int, v text) PARTITION BY LIST (part);"
                               "CREATE TABLE %2 PARTITION OF %1 FOR VALUES IN (1);"
                               "CREATE TABLE %3 PARTITION OF %1 FOR VALUES IN (2);"
                               "INSERT INTO %1 VALUES (10, 1, 'a'), (20, 2, 'a')")
                    .arg(q("parted"), q("parted_1"), q("parted_2")));
    // The premise: both rows sit at the same position, each in its own partition.
    const QList<QStringList> positions = admin->rows(QStringLiteral("SELECT ctid::text FROM %1").arg(q("parted")));
    // These are assertions that end the test: without two rows at one equal position, the checks
    // below would pass even for an edit that ignores the partition.
    ASSERT_EQ(positions.size(), 2);
    ASSERT_EQ(positions[0], positions[1]);

    // Row 10 is in the first partition and row 20 in the second at the same ctid, so a count of 2
    // or a changed row 20 would show that the table was left out of the match.
    EXPECT_EQ(await(adapter->updateRow({{QStringLiteral("id"), 10}}, schema, QStringLiteral("parted"),
                                       {{QStringLiteral("v"), QStringLiteral("b")}})),
              1);
    EXPECT_EQ(table(QStringLiteral("parted")), (QList<QStringList>{{"10", "1", "b"}, {"20", "2", "a"}}));
    // Deleting follows the same rule: row 10 shares the position of row 20 and has to survive.
    EXPECT_EQ(await(adapter->deleteRow({{QStringLiteral("id"), 20}}, schema, QStringLiteral("parted"))), 1);
    EXPECT_EQ(table(QStringLiteral("parted")), (QList<QStringList>{{"10", "1", "b"}}));

    // The same through an inherited parent.
    admin->exec(QStringLiteral("CREATE TABLE %1 (id int, v text); CREATE TABLE %2 () INHERITS (%1);"
                               "INSERT INTO %1 VALUES (1, 'a'); INSERT INTO %2 VALUES (2, 'a')")
                    .arg(q("base"), q("heir")));
    // Row 2 is stored in the child table although the edit names the parent. Each row is the first
    // of its own new table, so the parent's row 1 is the one at risk.
    EXPECT_EQ(await(adapter->updateRow({{QStringLiteral("id"), 2}}, schema, QStringLiteral("base"),
                                       {{QStringLiteral("v"), QStringLiteral("b")}})),
              1);
    EXPECT_EQ(table(QStringLiteral("base")), (QList<QStringList>{{"1", "a"}, {"2", "b"}}));
}

TEST_F(PgRowEditsTest, InsertBindsEveryValue) {
    admin->exec(
        QStringLiteral("CREATE TABLE %1 (id int, name text, data bytea, ok boolean, at timestamptz)").arg(q("t")));
    // Spliced into the statement's text, this value would close the literal and drop the table; as
    // a bound value it is stored character for character.
    const QString hostile = QStringLiteral("x'); DROP TABLE %1; --").arg(q("t"));
    // The byte array is given its length of 3 because its first byte is zero, where a length taken
    // from the C string would be 0. The invalid QVariant stands for NULL.
    EXPECT_EQ(await(adapter->insertRow(schema, QStringLiteral("t"),
                                       {{QStringLiteral("id"), 1},
                                        {QStringLiteral("name"), hostile},
                                        {QStringLiteral("data"), QByteArray("\x00\x01\xff", 3)},
                                        {QStringLiteral("ok"), true},
                                        {QStringLiteral("at"), QVariant()}})),
              1);
    // The admin session reads text: the bytes 00 01 ff come back as \x0001ff, true as t, and NULL
    // as a null QString.
    EXPECT_EQ(table(QStringLiteral("t")), (QList<QStringList>{{"1", hostile, "\\x0001ff", "t", QString()}}));
    // A value read back from a page addresses its row again.
    const DbBrowsePage page =
        await(adapter->browseTable({}, std::nullopt, false, {}, 10, 0, schema, QStringLiteral("t")));
    ASSERT_EQ(page.rows.size(), 1);
    // Index 2 is the data column. The bytea cell goes back as the key just as the page delivered
    // it, and the count of 1 shows that reading and binding agree on its form.
    EXPECT_EQ(await(adapter->updateRow({{QStringLiteral("data"), page.rows[0][2]}}, schema, QStringLiteral("t"),
                                       {{QStringLiteral("ok"), false}})),
              1);
    EXPECT_EQ(admin->value(QStringLiteral("SELECT ok FROM %1").arg(q("t"))), "f");
}

// Two groups of bad edits: those refused with an exact argument message, and those whose names are
// legal once quoted but unknown to the server.
TEST_F(PgRowEditsTest, BadNamesAndEmptyEditsAreRefusedAndChangeNothing) {
    admin->exec(QStringLiteral("CREATE TABLE %1 (id int, name text); INSERT INTO %1 VALUES (1, 'a')").arg(q("t")));
    const QString t = QStringLiteral("t");
    // The quote after name would end a quoted identifier if it were not doubled, leaving the
    // DELETE as a statement of its own.
    const QString injected = QStringLiteral("name\" = 'x'; DELETE FROM %1; --").arg(q("t"));
    const QString tooLong(129, u'c');
    const QVariantMap key{{QStringLiteral("id"), 1}};
    const QVariantMap change{{QStringLiteral("name"), QStringLiteral("b")}};
    // Each entry pairs a call with the full message it must fail with; the label is printed when
    // the check fails. The lambdas capture locals by reference, so they have to run inside this
    // test.
    const struct {
        const char* what;
        std::function<void()> call;
        QString message;
    } rows[] = {
        {"129-character key",
         [&] {
             await(adapter->deleteRow({{tooLong, 1}}, schema, t));
         },
         QStringLiteral("非法列名: ") + tooLong},
        {"NUL in a column",
         [&] {
             // The explicit length of 3 keeps the zero character in the name; the message must
             // then carry the complete name, not just the part before it.
             await(adapter->insertRow(schema, t, {{QString::fromUtf8("a\0b", 3), 1}}));
         },
         QStringLiteral("非法列名: ") + QString::fromUtf8("a\0b", 3)},
        {"no keys", [&] { await(adapter->updateRow({}, schema, t, change)); }, QStringLiteral("缺少主键或更新字段")},
        {"no changes", [&] { await(adapter->updateRow(key, schema, t, {})); }, QStringLiteral("缺少主键或更新字段")},
        {"delete without keys", [&] { await(adapter->deleteRow({}, schema, t)); },
         QStringLiteral("缺少主键，无法安全删除")},
        {"insert without values", [&] { await(adapter->insertRow(schema, t, {})); }, QStringLiteral("无字段")},
        {"empty table", [&] { await(adapter->deleteRow(key, schema, QString())); }, QStringLiteral("非法标识符")},
        {"NUL in a value",
         [&] {
             // PostgreSQL text cannot hold a zero character, so the value is refused by name of
             // the problem instead of being cut to "a", which is exactly the name of the existing
             // row.
             await(adapter->deleteRow({{QStringLiteral("name"), QString::fromUtf8("a\0b", 3)}}, schema, t));
         },
         QStringLiteral("参数含有 NUL 字符")},
    };
    for (const auto& r : rows) EXPECT_EQ(argumentMessage(r.call), r.message) << r.what;
    // Names that look like SQL are quoted whole: the server finds no such column or table and changes nothing.
    const struct {
        const char* what;
        std::function<void()> call;
    } quoted[] = {
        {"injected change column",
         [&] {
             await(adapter->updateRow(key, schema, t, {{injected, 1}}));
         }},
        {"injected key column",
         [&] {
             await(adapter->updateRow({{injected, 1}}, schema, t, change));
         }},
        {"dotted column",
         [&] {
             await(adapter->insertRow(schema, t, {{QStringLiteral("a.b.c"), 1}}));
         }},
        {"quoted table", [&] { await(adapter->deleteRow(key, schema, QStringLiteral("t\" CASCADE"))); }},
    };
    // The kind of error is left open here, because what counts is that the call fails.
    for (const auto& r : quoted) EXPECT_ANY_THROW(r.call()) << r.what;
    // One check at the end covers both groups: had any of the calls taken effect, the single row
    // would be changed, gone or joined by another.
    EXPECT_EQ(table(t), (QList<QStringList>{{"1", "a"}}));
}

}  // namespace
}  // namespace virel::test
