// The database screen over a real MariaDB adapter: databases and tables whose names are no plain identifiers
// listed and opened, the browser's filter over listed tables, and a listed database that collapses and expands
// without a word to the server (read from the server's general log).

#include "app/features/database/object_browser.h"
#include "tests/data/adapters/mysql/support/mysql_test_env.h"
#include "tests/features/database/database_screen_support.h"
#include "tests/support/screen/screen_grab.h"
#include "virel_design/src/controls/virel_label.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

class DatabaseScreenMysqlTest : public MysqlAdapterTest {
  protected:
    void SetUp() override {
        MysqlAdapterTest::SetUp();
        // Names of the test's own: hexadecimal digits hold no "ord".
        const QString tag = database.mid(3);
        shop = QStringLiteral("shop_") + tag;
        blog = QStringLiteral("blog_") + tag;
        shopProd = QStringLiteral("shop-prod-") + tag;
        sales = QStringLiteral("销售") + tag;
        for (const QString& db : {shop, blog, shopProd, sales}) {
            admin(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(db));
        }
        admin(QStringLiteral("CREATE TABLE `%1`.orders (id INT PRIMARY KEY, status INT)").arg(shop));
        admin(QStringLiteral("INSERT INTO `%1`.orders VALUES (1, 0), (2, 3)").arg(shop));
        admin(QStringLiteral("CREATE TABLE `%1`.users (id INT PRIMARY KEY)").arg(shop));
        admin(QStringLiteral("CREATE TABLE `%1`.`t-1` (x INT)").arg(shopProd));
        admin(QStringLiteral("CREATE TABLE `%1`.`订单` (`编号` INT, `备注` VARCHAR(20))").arg(sales));
        admin(QStringLiteral("INSERT INTO `%1`.`订单` VALUES (7, '加急')").arg(sales));
        shared = std::shared_ptr<MysqlAdapter>(connectAdapter());
        rig = std::make_unique<DatabaseScreenRig>(SessionKind::mysql, shared);
    }
    void TearDown() override {
        rig.reset();
        for (const QString& db : {shop, blog, shopProd, sales}) {
            admin(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(db));
        }
        MysqlAdapterTest::TearDown();
    }
    // Statements the screen's connection sent, as the server's general log has them.
    int sentBy(qint64 thread) {
        return adminValue(QStringLiteral("SELECT COUNT(*) FROM mysql.general_log WHERE thread_id = %1").arg(thread))
            .toInt();
    }

    QString shop, blog, shopProd, sales;
    std::shared_ptr<MysqlAdapter> shared;
    std::unique_ptr<DatabaseScreenRig> rig;
};

TEST_F(DatabaseScreenMysqlTest, EveryDatabaseAndTableIsListedFilteredAndOpened) {
    rig->show();
    DatabaseSessionView& view = *rig->view;
    ASSERT_TRUE(waitDbIdle(view));
    EXPECT_FALSE(view.error().has_value()) << view.error().value_or(QString()).toStdString();
    for (const QString& db : {shop, blog, shopProd, sales})
        EXPECT_TRUE(view.tree().roots.contains(db)) << db.toStdString();

    // Before shop is listed, "ord" matches no root by name.
    QLineEdit* filter = view.browser()->filterField();
    QTest::keyClicks(filter, QStringLiteral("ord"));
    EXPECT_EQ(view.tree().filter, QStringLiteral("ord"));
    EXPECT_EQ(filteredRoots(view.tree()), QStringList());
    EXPECT_EQ(view.browser()->emptyLabel()->text(), QStringLiteral("无对象"));
    filter->clear();
    ASSERT_TRUE(clickBrowserRow(view, shop));
    ASSERT_TRUE(waitDbIdle(view));
    EXPECT_EQ(view.tree().tablesByRoot.value(shop), (QStringList{QStringLiteral("orders"), QStringLiteral("users")}));
    QTest::keyClicks(filter, QStringLiteral(" ord "));
    EXPECT_EQ(filteredRoots(view.tree()), QStringList{shop});
    EXPECT_GE(browserRow(view, QStringLiteral("users"), shop), 0) << "an expanded root shows all of its tables";
    filter->clear();

    // Collapsing and expanding a listed database asks the server nothing. The general log is the server's, shared
    // with the suites that run beside this one: it is switched on and left on, as another suite's "off" would
    // blind a test that reads it.
    const qint64 thread = connectionId(*shared);
    admin(QStringLiteral("SET GLOBAL log_output = 'TABLE'"));
    admin(QStringLiteral("SET GLOBAL general_log = 1"));
    const int sent = sentBy(thread);
    ASSERT_TRUE(clickBrowserRow(view, shop));
    EXPECT_EQ(browserRow(view, QStringLiteral("orders"), shop), -1);
    ASSERT_TRUE(clickBrowserRow(view, shop));
    EXPECT_GE(browserRow(view, QStringLiteral("orders"), shop), 0);
    EXPECT_FALSE(view.isBusy());
    EXPECT_EQ(sentBy(thread), sent);

    ASSERT_TRUE(clickBrowserRow(view, QStringLiteral("orders"), shop));
    EXPECT_EQ(view.sqlText(), QStringLiteral("SELECT * FROM `%1`.`orders` LIMIT 100;").arg(shop));
    ASSERT_TRUE(waitDbIdle(view));
    EXPECT_FALSE(view.error().has_value()) << view.error().value_or(QString()).toStdString();
    EXPECT_EQ(view.page()->rows.size(), 2);

    ASSERT_TRUE(clickBrowserRow(view, shopProd));
    ASSERT_TRUE(waitDbIdle(view));
    ASSERT_TRUE(clickBrowserRow(view, QStringLiteral("t-1"), shopProd));
    ASSERT_TRUE(waitDbIdle(view));
    EXPECT_FALSE(view.error().has_value()) << view.error().value_or(QString()).toStdString();
    EXPECT_EQ(view.title(), shopProd + QStringLiteral(".t-1"));
    EXPECT_EQ(view.page()->columns, QStringList{QStringLiteral("x")});

    ASSERT_TRUE(clickBrowserRow(view, sales));
    ASSERT_TRUE(waitDbIdle(view));
    EXPECT_EQ(view.tree().tablesByRoot.value(sales), QStringList{QStringLiteral("订单")});
    ASSERT_TRUE(clickBrowserRow(view, QStringLiteral("订单"), sales));
    EXPECT_EQ(view.sqlText(), QStringLiteral("SELECT * FROM `%1`.`订单` LIMIT 100;").arg(sales));
    ASSERT_TRUE(waitDbIdle(view));
    EXPECT_FALSE(view.error().has_value()) << view.error().value_or(QString()).toStdString();
    EXPECT_EQ(view.title(), sales + QStringLiteral(".订单"));
    ASSERT_EQ(view.columns().size(), 2);
    EXPECT_EQ(view.columns()[0].name, QStringLiteral("编号"));
    EXPECT_EQ(rowTexts(view.page()->rows), (QList<QStringList>{{QStringLiteral("7"), QStringLiteral("加急")}}));
    for (auto [appearance, name] :
         {std::pair{design::VirelAppearance::dark, "dark"}, std::pair{design::VirelAppearance::soft, "soft"},
          std::pair{design::VirelAppearance::light, "light"}}) {
        rig->theme.setAppearance(appearance, false);
        EXPECT_FALSE(grabToPng(&view, QStringLiteral("db_screen_mysql_%1").arg(name)).isEmpty());
    }
}

}  // namespace
}  // namespace virel::test
