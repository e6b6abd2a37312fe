/*
 * Checks browseTable on tables built in the fixture's schema. The admin session creates the rows
 * and the adapter under test reads them back. One test looks at the page itself: the limit and
 * offset actually used, the rows, and the total, which is filled only when asked for. The other
 * passes filter values and a filter column that must not alter the statement, then counts the rows
 * through the admin session.
 */
#include "app/data/adapters/postgres/postgres_error.h"
#include "tests/data/adapters/postgres/support/pg_test_env.h"
#include "tests/support/coro.h"

namespace virel::test {
namespace {

class PgBrowseTest : public PostgresAdapterTest {
  protected:
    // Reads through the admin session, so the check does not depend on the browse code it judges.
    // The order text goes into the SQL as it stands: the default 1 sorts by the first column.
    QList<QStringList> table(const QString& name, const QString& order = QStringLiteral("1")) {
        return admin->rows(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(q(name), order));
    }
};

TEST_F(PgBrowseTest, PagesAreClampedAndCountedUnderTheFilters) {
    admin->exec(QStringLiteral("CREATE TABLE %1 AS SELECT g AS id, 'n' || g AS name FROM generate_series(1, 600) g")
                    .arg(q("n")));
    const QStringList allowed{QStringLiteral("id"), QStringLiteral("name")};
    // Asked for against used, on 600 rows: limit 0 becomes 1, limit 600 becomes 500 and offset -5
    // becomes 0. At offset 595 only 5 rows are left, yet the page still reports limit 10.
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
    // The total counts the table and not the page: 600, although the limit is 5.
    const DbBrowsePage counted =
        await(adapter->browseTable(allowed, std::nullopt, true, {}, 5, 0, schema, QStringLiteral("n")));
    EXPECT_EQ(counted.total, std::optional<qint64>(600));

    // Both filters must hold at once: id up to 30 leaves n1 to n30, and of those only n10, n20 and
    // n30 end in 0. Joined by OR they would match 87 rows. The bound for the integer column is
    // passed as text.
    const QList<SqlColumnFilter> filters{{QStringLiteral("id"), SqlFilterOp::lte, QStringLiteral("30")},
                                         {QStringLiteral("name"), SqlFilterOp::endsWith, QStringLiteral("0")}};
    const DbBrowsePage filtered =
        await(adapter->browseTable(allowed, std::nullopt, true, filters, 100, 0, schema, QStringLiteral("n")));
    EXPECT_EQ(filtered.total, std::optional<qint64>(3));
    ASSERT_EQ(filtered.rows.size(), 3);
    for (const DbCellRow& row : filtered.rows) EXPECT_TRUE(row[1].toString().endsWith(u'0'));
}

TEST_F(PgBrowseTest, FilterValuesAreOnlyEverValues) {
    admin->exec(
        QStringLiteral("CREATE TABLE %1 (id int, name text); INSERT INTO %1 VALUES (1, 'a'), (2, 'b')").arg(q("t")));
    const QStringList allowed{QStringLiteral("id"), QStringLiteral("name")};
    // Pasted into the statement, the first value would match both rows and the second would empty
    // the table. The last two look like parameter placeholders and must be compared as plain text
    // too.
    const QString hostile[] = {QStringLiteral("a' OR '1'='1"), QStringLiteral("'; DELETE FROM %1; --").arg(q("t")),
                               QStringLiteral("a\\' OR 1=1 --"), QStringLiteral("$1"), QStringLiteral("@f1")};
    for (const QString& value : hostile) {
        const DbBrowsePage page =
            await(adapter->browseTable(allowed, std::nullopt, true, {{QStringLiteral("name"), SqlFilterOp::eq, value}},
                                       10, 0, schema, QStringLiteral("t")));
        EXPECT_TRUE(page.rows.isEmpty()) << value.toStdString();
        EXPECT_EQ(page.total, std::optional<qint64>(0));
    }
    // Both rows are still there, so the DELETE text was never run.
    EXPECT_EQ(table(QStringLiteral("t")).size(), 2);
    // A value that is not a number for a number column is the server's error, not a different statement.
    EXPECT_THROW(await(adapter->browseTable(allowed, std::nullopt, false,
                                            {{QStringLiteral("id"), SqlFilterOp::eq, QStringLiteral("1 OR 1=1")}}, 10,
                                            0, schema, QStringLiteral("t"))),
                 PostgresError);
    // The table does have a column called name, but the list passed here allows only id. That list
    // decides what may be filtered, and the message names the refused column.
    EXPECT_EQ(argumentMessage([&] {
                  await(adapter->browseTable({QStringLiteral("id")}, std::nullopt, false,
                                             {{QStringLiteral("name"), SqlFilterOp::eq, QStringLiteral("a")}}, 10, 0,
                                             schema, QStringLiteral("t")));
              }),
              QStringLiteral("非法筛选字段: name"));
}

}  // namespace
}  // namespace virel::test
