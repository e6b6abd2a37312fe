// The properties tab and the summary strip of a real MariaDB table opened on the screen: the server's own
// facts, its SHOW CREATE TABLE text, and the creation time in the program's local zone whatever zone the
// screen's session is in.

#include "app/features/database/props_pane.h"
#include "app/features/database/table_summary_bar.h"
#include "tests/data/adapters/mysql/support/mysql_test_env.h"
#include "tests/features/database/database_screen_support.h"
#include "tests/support/scoped_env.h"

#include <QTextEdit>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

// Compares what the screen shows for a MariaDB table with what the server says when asked
// directly. The admin session creates the table and later reads the same facts, while the screen
// reads them through the shared adapter. The two are separate sessions, so the time zone of one
// can be changed without moving the other. The metadata is read when a table is opened, so a
// change in the session shows after the table has been opened again.
class TableViewsMysqlTest : public MysqlAdapterTest {
  protected:
    void SetUp() override {
        MysqlAdapterTest::SetUp();
        admin(
            QStringLiteral("CREATE TABLE orders (id INT AUTO_INCREMENT PRIMARY KEY, status VARCHAR(20) NOT NULL "
                           "DEFAULT 'new', note TEXT) ENGINE=InnoDB COLLATE utf8mb4_unicode_ci COMMENT 'shop orders'"));
        admin(QStringLiteral("INSERT INTO orders (status) VALUES ('new'), ('paid'), ('sent')"));
        shared = std::shared_ptr<MysqlAdapter>(connectAdapter());
        rig = std::make_unique<DatabaseScreenRig>(SessionKind::mysql, shared);
    }
    void TearDown() override {
        rig.reset();
        MysqlAdapterTest::TearDown();
    }
    // For a test's first table: the database row must be opened and loaded before the table's row
    // below it can be clicked.
    void showAndOpen(const QString& table) {
        rig->show();
        ASSERT_TRUE(waitDbIdle(*rig->view));
        ASSERT_TRUE(clickBrowserRow(*rig->view, database));
        ASSERT_TRUE(waitDbIdle(*rig->view));
        open(table);
    }
    // Also serves to open a table again, which makes the screen read its metadata anew. The error
    // check stops here with the server's message when the reading failed.
    void open(const QString& table) {
        ASSERT_TRUE(clickBrowserRow(*rig->view, table, database));
        ASSERT_TRUE(waitDbIdle(*rig->view));
        ASSERT_FALSE(rig->view->error().has_value()) << rig->view->error()->toStdString();
    }

    std::shared_ptr<MysqlAdapter> shared;
    std::unique_ptr<DatabaseScreenRig> rig;
};

TEST_F(TableViewsMysqlTest, TheDdlIsTheServersCreateTextAndTheFactsAreItsOwn) {
    showAndOpen(QStringLiteral("orders"));
    DatabaseSessionView& view = *rig->view;
    const QList<std::pair<QString, QString>> strip = view.summaryBar()->facts();
    // The pairs at 1 and 2 are not compared, since InnoDB gives its row count and size as
    // estimates that may vary.
    ASSERT_EQ(strip.size(), 5);
    EXPECT_EQ(strip[0], (std::pair{QStringLiteral("引擎"), QStringLiteral("InnoDB")}));
    EXPECT_EQ(strip[3], (std::pair{QStringLiteral("列"), QStringLiteral("3")}));
    EXPECT_EQ(strip[4], (std::pair{QStringLiteral("PK"), QStringLiteral("1")}));

    clickDb(view.summaryBar());
    ASSERT_EQ(view.tab(), WorkTab::props);
    PropsPane* props = view.propsPane();
    const VirelQueryResult shown = admin(QStringLiteral("SHOW CREATE TABLE orders"));
    ASSERT_EQ(shown.rows.size(), 1);
    // SHOW CREATE TABLE answers with one row, the table's name and then its text, so the text is
    // at index 1.
    EXPECT_EQ(props->ddlBox()->toPlainText(), shown.rows[0].value(1).toString());
    EXPECT_NE(props->copyButton(), nullptr);
    EXPECT_EQ(props->value(QStringLiteral("名称")), database + QStringLiteral(".orders"));
    EXPECT_EQ(props->value(QStringLiteral("类型")), QStringLiteral("BASE TABLE"));
    EXPECT_EQ(props->value(QStringLiteral("排序规则")), QStringLiteral("utf8mb4_unicode_ci"));
    EXPECT_EQ(props->value(QStringLiteral("注释")), QStringLiteral("shop orders"));
    EXPECT_EQ(props->value(QStringLiteral("主键")), QStringLiteral("1"));
    // Only note may be null: id is the primary key and status is NOT NULL.
    EXPECT_EQ(props->value(QStringLiteral("可空")), QStringLiteral("1"));
    EXPECT_NE(props->value(QStringLiteral("创建")), QStringLiteral("—"));
}

TEST_F(TableViewsMysqlTest, TheCreationTimeReadsInLocalTimeWhateverTheSessionsZone) {
    // The program five and a half hours east of UTC (an inline rule, no zone data needed).
    const ScopedEnv zone("TZ", "XST-05:30");
    // With the admin session at UTC, the creation time it reads next is the UTC wall clock.
    admin(QStringLiteral("SET time_zone = '+00:00'"));
    const QDateTime wall = admin(QStringLiteral("SELECT create_time FROM information_schema.tables WHERE "
                                                "table_schema = DATABASE() AND table_name = 'orders'"))
                               .rows.value(0)
                               .value(0)
                               .toDateTime();
    // Takes just the date and time from the driver's value and labels them as UTC, whatever zone
    // the value itself carries. 20:00 then becomes 01:30 of the next day at +05:30, which is the
    // text expected on the screen.
    const QDateTime created(wall.date(), wall.time(), Qt::UTC);
    ASSERT_TRUE(created.isValid());
    const QString local = created.toOffsetFromUtc(5 * 3600 + 30 * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));

    // The steps are spelled out instead of calling showAndOpen, because the session's zone has to
    // be set before the table is opened.
    rig->show();
    ASSERT_TRUE(waitDbIdle(*rig->view));
    ASSERT_TRUE(clickBrowserRow(*rig->view, database));
    ASSERT_TRUE(waitDbIdle(*rig->view));
    for (const QString& sessionZone : {QStringLiteral("+08:00"), QStringLiteral("-05:00")}) {
        // Sent through the screen's own adapter to change its session. The two zones lie 13 hours
        // apart and neither is the program's, so a creation time shown as the session gives it
        // would fail in both rounds.
        await(shared->query(QStringLiteral("SET time_zone = '%1'").arg(sessionZone), std::nullopt));
        open(QStringLiteral("orders"));
        rig->view->setTab(WorkTab::props);
        EXPECT_EQ(rig->view->propsPane()->value(QStringLiteral("创建")), local) << sessionZone.toStdString();
    }
}

}  // namespace
}  // namespace virel::test
