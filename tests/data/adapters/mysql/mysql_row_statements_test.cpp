/*
 * Checks the exact SQL text and named parameters that the update, delete and insert builders
 * return for one row, with no server involved. Names go into the text between backticks, while
 * values travel apart in a map keyed by placeholder name. Refusals are checked too: the builders
 * throw ArgumentError, which a small helper turns into its message, so a table of bad calls can be
 * compared by text.
 */
#include "app/data/adapters/mysql/mysql_row_statements.h"
#include "app/core/errors/virel_exception.h"

#include <gtest/gtest.h>

#include <functional>

namespace virel::test {
namespace {

// Returns a marker text when nothing is thrown, so a missing refusal shows up as an ordinary
// mismatch in the comparison. An exception of another type passes through and fails the test.
QString argumentError(const std::function<void()>& f) {
    try {
        f();
    } catch (const ArgumentError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

TEST(MysqlRowStatementsTest, UpdateNumbersChangesThenKeysAndTouchesOneRow) {
    // One counter runs through the whole statement: the two changes take s0 and s1, so the key
    // gets w2, not w0.
    const MysqlNamedSql s =
        mysqlUpdateRowSql(QStringLiteral("shop"), {{QStringLiteral("id"), 7}}, QStringLiteral("orders"),
                          {{QStringLiteral("a"), QStringLiteral("x")}, {QStringLiteral("b"), 2}});
    EXPECT_EQ(s.sql, QStringLiteral("UPDATE `shop`.`orders` SET `a` = :s0, `b` = :s1 WHERE `id` = :w2 LIMIT 1"));
    EXPECT_EQ(s.params,
              (QVariantMap{
                  {QStringLiteral("s0"), QStringLiteral("x")}, {QStringLiteral("s1"), 2}, {QStringLiteral("w2"), 7}}));

    // With a single change the keys start at w1. QVariantMap iterates in ascending key order,
    // which fixes k1 before t.k2 in the text.
    const MysqlNamedSql twoKeys =
        mysqlUpdateRowSql(QStringLiteral("shop"), {{QStringLiteral("k1"), 1}, {QStringLiteral("t.k2"), 2}},
                          QStringLiteral("orders"), {{QStringLiteral("v"), 3}});
    // A key is one column's name, quoted whole even with a dot in it.
    EXPECT_EQ(twoKeys.sql,
              QStringLiteral("UPDATE `shop`.`orders` SET `v` = :s0 WHERE `k1` = :w1 AND `t.k2` = :w2 LIMIT 1"));
}

TEST(MysqlRowStatementsTest, DeleteAndInsertTexts) {
    // Delete and insert start their own numbering at p0 and v0, again in the map's sorted order.
    const MysqlNamedSql d = mysqlDeleteRowSql(
        QStringLiteral("shop"), {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}}, QStringLiteral("orders"));
    EXPECT_EQ(d.sql, QStringLiteral("DELETE FROM `shop`.`orders` WHERE `a` = :p0 AND `b` = :p1 LIMIT 1"));
    EXPECT_EQ(d.params, (QVariantMap{{QStringLiteral("p0"), 1}, {QStringLiteral("p1"), 2}}));

    const MysqlNamedSql i =
        mysqlInsertRowSql(QStringLiteral("shop"), QStringLiteral("orders"),
                          {{QStringLiteral("name"), QStringLiteral("n")}, {QStringLiteral("qty"), 3}});
    EXPECT_EQ(i.sql, QStringLiteral("INSERT INTO `shop`.`orders` (`name`, `qty`) VALUES (:v0, :v1)"));
    EXPECT_EQ(i.params, (QVariantMap{{QStringLiteral("v0"), QStringLiteral("n")}, {QStringLiteral("v1"), 3}}));
}

TEST(MysqlRowStatementsTest, RefusesBeforeBuildingAnything) {
    const QString db = QStringLiteral("shop"), t = QStringLiteral("orders");
    const QVariantMap one{{QStringLiteral("id"), 1}};
    // One character over the longest name that passes, which is tried at the end of this test.
    const QString longName(129, u'c');
    // The lambdas capture the locals above by reference, so they must run while this test body is
    // still active, as the loop below does.
    const struct {
        const char* what;
        std::function<void()> call;
        QString message;
    } rows[] = {
        {"empty table", [&] { mysqlUpdateRowSql(db, one, QString(), one); }, QStringLiteral("非法标识符")},
        {"database with a NUL", [&] { mysqlDeleteRowSql(QStringLiteral("a") + QChar(u'\0'), one, t); },
         QStringLiteral("非法标识符")},
        {"129-character table", [&] { mysqlInsertRowSql(db, longName, one); }, QStringLiteral("非法标识符")},
        {"no keys", [&] { mysqlUpdateRowSql(db, {}, t, one); }, QStringLiteral("缺少主键或更新字段")},
        {"no changes", [&] { mysqlUpdateRowSql(db, one, t, {}); }, QStringLiteral("缺少主键或更新字段")},
        {"delete without keys", [&] { mysqlDeleteRowSql(db, {}, t); }, QStringLiteral("缺少主键，无法安全删除")},
        {"insert without values", [&] { mysqlInsertRowSql(db, t, {}); }, QStringLiteral("无字段")},
        {"129-character key",
         [&] {
             mysqlDeleteRowSql(db, {{longName, 1}}, t);
         },
         QStringLiteral("非法列名: ") + longName},
        {"empty key",
         [&] {
             // The message for a bad key ends with the key itself, so an empty key leaves nothing
             // after the colon and space.
             mysqlUpdateRowSql(db, {{QString(), 1}}, t, one);
         },
         QStringLiteral("非法列名: ")},
    };
    for (const auto& r : rows) EXPECT_EQ(argumentError(r.call), r.message) << r.what;

    // 128 characters pass.
    const QString longest(128, u'c');
    EXPECT_NO_THROW(mysqlDeleteRowSql(db, {{longest, 1}}, t));
}

TEST(MysqlRowStatementsTest, OddNamesAreQuotedWhole) {
    // Each name between backticks with its own backticks doubled: what looked like SQL stays inside the name.
    const MysqlNamedSql u = mysqlUpdateRowSql(QStringLiteral("shop-prod"), {{QStringLiteral("id -- "), 1}},
                                              QStringLiteral("a.b.c"), {{QStringLiteral("a` = 1, `b"), 2}});
    // The column a` = 1, `b has two backticks; each becomes two, then the outer pair is added. The
    // name can't close its own quoting, and its "= 1" never becomes an assignment.
    EXPECT_EQ(u.sql,
              QStringLiteral("UPDATE `shop-prod`.`a.b.c` SET `a`` = 1, ``b` = :s0 WHERE `id -- ` = :w1 LIMIT 1"));
    const MysqlNamedSql i =
        mysqlInsertRowSql(QStringLiteral("销售"), QStringLiteral("订单"), {{QStringLiteral("1a;DROP"), 1}});
    // Non-ASCII letters, a leading digit and a semicolon are no grounds for refusal either.
    EXPECT_EQ(i.sql, QStringLiteral("INSERT INTO `销售`.`订单` (`1a;DROP`) VALUES (:v0)"));
}

}  // namespace
}  // namespace virel::test
