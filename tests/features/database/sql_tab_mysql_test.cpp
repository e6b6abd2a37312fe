// The SQL tab on a real MariaDB adapter: "DESC" writes SHOW FULL COLUMNS FROM the quoted table without running
// it, and a confirmed UPDATE reports the rows it matched, as on PostgreSQL, also those that already held the value.

#include "app/features/database/db_chrome_bar.h"
#include "app/features/database/sql_tab.h"
#include "tests/data/adapters/mysql/support/mysql_test_env.h"
#include "tests/features/database/database_screen_support.h"
#include "tests/features/database/row_write_support.h"
#include "virel_design/src/controls/category_chip.h"
#include "virel_design/src/controls/virel_label.h"

#include <QPlainTextEdit>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

// Drives the SQL tab with clicks and key presses against a small table that is created before the
// screen is built. The rig holds the same adapter as the fixture, so the screen's statements go to
// the real server. The test opens the table in the browser, compares the text the tab writes for
// it, then types an UPDATE and confirms it in the dialog. Each browser click is followed by a wait
// for idle, as the next row depends on what the last one loaded.
class SqlTabMysqlTest : public MysqlAdapterTest {
  protected:
    void SetUp() override {
        MysqlAdapterTest::SetUp();
        admin(QStringLiteral("CREATE TABLE orders (id INT PRIMARY KEY, status INT)"));
        // Rows 2 and 3 already hold 3, so setting every status to 3 changes one row but matches
        // three: the two ways of counting give different numbers.
        admin(QStringLiteral("INSERT INTO orders VALUES (1, 0), (2, 3), (3, 3)"));
        shared = std::shared_ptr<MysqlAdapter>(connectAdapter());
        rig = std::make_unique<DatabaseScreenRig>(SessionKind::mysql, shared);
    }
    void TearDown() override {
        rig.reset();
        MysqlAdapterTest::TearDown();
    }

    std::shared_ptr<MysqlAdapter> shared;
    std::unique_ptr<DatabaseScreenRig> rig;
};

TEST_F(SqlTabMysqlTest, DescWritesTheColumnsStatementAndAnUpdateCountsMatchedRows) {
    rig->show(QSize(1280, 720));
    DatabaseSessionView& view = *rig->view;
    ASSERT_TRUE(waitDbIdle(view));
    ASSERT_TRUE(clickBrowserRow(view, database));
    ASSERT_TRUE(waitDbIdle(view));
    ASSERT_TRUE(clickBrowserRow(view, QStringLiteral("orders"), database));
    ASSERT_TRUE(waitDbIdle(view));
    clickDb(view.chromeBar()->tabChip(WorkTab::sql));
    SqlTab& tab = *view.sqlTab();
    EXPECT_EQ(tab.editor()->toPlainText(), QStringLiteral("SELECT * FROM `%1`.`orders` LIMIT 100;").arg(database));
    clickDb(tab.chip(SqlTemplateKind::desc));
    EXPECT_EQ(tab.editor()->toPlainText(), QStringLiteral("SHOW FULL COLUMNS FROM `%1`.`orders`;").arg(database));
    EXPECT_EQ(view.tab(), WorkTab::sql);
    EXPECT_FALSE(view.isBusy());
    EXPECT_FALSE(view.sqlResult().has_value()) << "not run";

    clickDb(view.chromeBar()->readOnlyChip());
    ASSERT_FALSE(view.isReadOnly());
    // Selecting all makes the first typed key replace the template; otherwise the UPDATE would be
    // added to the SHOW statement.
    QTest::keyClick(tab.editor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(tab.editor(), QStringLiteral("UPDATE orders SET status = 3"));
    clickButton(tab.runButton());
    auto* question = shownDialog<design::QuestionDialog>(&view);
    ASSERT_TRUE(question);
    ASSERT_TRUE(answerAndSettle(view, question->confirmButton()));
    EXPECT_FALSE(view.error().has_value()) << view.error()->toStdString();
    // The run time differs from run to run, so it is cut out before the comparison.
    EXPECT_EQ(QString(tab.statusLabel()->text()).replace(QRegularExpression(QStringLiteral(" · \\d+ ms")), QString()),
              QStringLiteral("0 rows · affected 3"));
}

}  // namespace
}  // namespace virel::test
