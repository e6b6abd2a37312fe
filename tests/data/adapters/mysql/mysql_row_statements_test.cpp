#include "app/data/adapters/mysql/mysql_row_statements.h"
#include "app/core/errors/virel_exception.h"

#include <gtest/gtest.h>

#include <functional>

namespace virel::test {
namespace {

QString argumentError(const std::function<void()>& f) {
    try {
        f();
    } catch (const ArgumentError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

TEST(MysqlRowStatementsTest, UpdateNumbersChangesThenKeysAndTouchesOneRow) {
    const MysqlNamedSql s =
        mysqlUpdateRowSql(QStringLiteral("shop"), {{QStringLiteral("id"), 7}}, QStringLiteral("orders"),
                          {{QStringLiteral("a"), QStringLiteral("x")}, {QStringLiteral("b"), 2}});
    EXPECT_EQ(s.sql, QStringLiteral("UPDATE `shop`.`orders` SET `a` = :s0, `b` = :s1 WHERE `id` = :w2 LIMIT 1"));
    EXPECT_EQ(s.params,
              (QVariantMap{
                  {QStringLiteral("s0"), QStringLiteral("x")}, {QStringLiteral("s1"), 2}, {QStringLiteral("w2"), 7}}));

    const MysqlNamedSql twoKeys =
        mysqlUpdateRowSql(QStringLiteral("shop"), {{QStringLiteral("k1"), 1}, {QStringLiteral("t.k2"), 2}},
                          QStringLiteral("orders"), {{QStringLiteral("v"), 3}});
    EXPECT_EQ(twoKeys.sql,
              QStringLiteral("UPDATE `shop`.`orders` SET `v` = :s0 WHERE `k1` = :w1 AND `t`.`k2` = :w2 LIMIT 1"));
}

TEST(MysqlRowStatementsTest, DeleteAndInsertTexts) {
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
    const QString longName(129, u'c');
    const struct {
        const char* what;
        std::function<void()> call;
        QString message;
    } rows[] = {
        {"unsafe table", [&] { mysqlUpdateRowSql(db, one, QStringLiteral("t`x"), one); }, QStringLiteral("非法标识符")},
        {"unsafe database", [&] { mysqlDeleteRowSql(QStringLiteral("a b"), one, t); }, QStringLiteral("非法标识符")},
        {"three-part name", [&] { mysqlInsertRowSql(QStringLiteral("a.b.c"), t, one); }, QStringLiteral("非法标识符")},
        {"no keys", [&] { mysqlUpdateRowSql(db, {}, t, one); }, QStringLiteral("缺少主键或更新字段")},
        {"no changes", [&] { mysqlUpdateRowSql(db, one, t, {}); }, QStringLiteral("缺少主键或更新字段")},
        {"delete without keys", [&] { mysqlDeleteRowSql(db, {}, t); }, QStringLiteral("缺少主键，无法安全删除")},
        {"insert without values", [&] { mysqlInsertRowSql(db, t, {}); }, QStringLiteral("无字段")},
        {"129-character key",
         [&] {
             mysqlDeleteRowSql(db, {{longName, 1}}, t);
         },
         QStringLiteral("非法列名: ") + longName},
        {"backtick in a change",
         [&] {
             mysqlUpdateRowSql(db, one, t, {{QStringLiteral("a` = 1, `b"), 1}});
         },
         QStringLiteral("非法列名: a` = 1, `b")},
        {"comment in a key",
         [&] {
             mysqlUpdateRowSql(db, {{QStringLiteral("id -- "), 1}}, t, one);
         },
         QStringLiteral("非法列名: id -- ")},
        {"semicolon in an insert column",
         [&] {
             mysqlInsertRowSql(db, t, {{QStringLiteral("a;DROP"), 1}});
         },
         QStringLiteral("非法列名: a;DROP")},
        {"leading digit",
         [&] {
             mysqlInsertRowSql(db, t, {{QStringLiteral("1a"), 1}});
         },
         QStringLiteral("非法列名: 1a")},
    };
    for (const auto& r : rows) EXPECT_EQ(argumentError(r.call), r.message) << r.what;

    // 128 characters pass.
    const QString longest(128, u'c');
    EXPECT_NO_THROW(mysqlDeleteRowSql(db, {{longest, 1}}, t));
}

}  // namespace
}  // namespace virel::test
