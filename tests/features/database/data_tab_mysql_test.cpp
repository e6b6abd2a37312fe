// The data tab over a real MariaDB adapter: paging to the last page with the count hint, the one-line filter as
// a parameter (a quote in the value stays a value), and the page copy.

#include "app/core/results/export_limits.h"
#include "tests/data/adapters/mysql/support/mysql_test_env.h"
#include "tests/features/database/data_tab_support.h"
#include "tests/features/database/database_screen_support.h"
#include "tests/support/screen/screen_grab.h"
#include "virel_design/src/controls/icon_button.h"
#include "virel_design/src/controls/virel_label.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

// Drives the database screen over a seeded orders table of 250 rows and compares what it shows
// with what the server holds. SetUp fills the table, then puts one adapter under a
// DatabaseScreenRig; the test clicks and types, and waits for a load to end before it reads the
// page. The steps build on one another: filtering starts from the last page, and copying from the
// cleared filter.
class DataTabMysqlTest : public MysqlAdapterTest {
  protected:
    void SetUp() override {
        MysqlAdapterTest::SetUp();
        admin(QStringLiteral("CREATE TABLE orders (id INT AUTO_INCREMENT PRIMARY KEY, status INT, note TEXT)"));
        // Row n gets status n % 5 and the note 'n' followed by n, or NULL where n ends in 4: row
        // 14 has status 4 and no note.
        admin(QStringLiteral(
            "INSERT INTO orders (status, note) WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g "
            "WHERE n < 250) SELECT n % 5, IF(n % 10 = 4, NULL, CONCAT('n', n)) FROM g"));
        shared = std::shared_ptr<MysqlAdapter>(connectAdapter());
        rig = std::make_unique<DatabaseScreenRig>(SessionKind::mysql, shared);
    }
    void TearDown() override {
        // The view and its sessions must go while the base fixture still stands.
        rig.reset();
        MysqlAdapterTest::TearDown();
    }

    std::shared_ptr<MysqlAdapter> shared;
    std::unique_ptr<DatabaseScreenRig> rig;
};

TEST_F(DataTabMysqlTest, PagesFiltersAndCopies) {
    rig->show(QSize(1280, 720));
    DatabaseSessionView& view = *rig->view;
    ASSERT_TRUE(waitDbIdle(view));
    ASSERT_TRUE(clickBrowserRow(view, database));
    ASSERT_TRUE(waitDbIdle(view));
    PageLog log(view);
    ASSERT_TRUE(clickBrowserRow(view, QStringLiteral("orders"), database));
    ASSERT_TRUE(waitForTotal(view));
    ASSERT_FALSE(view.error().has_value()) << view.error()->toStdString();
    DataToolbar& bar = dataToolbar(view);
    ASSERT_EQ(log.texts.size(), 2);
    EXPECT_EQ(withoutMs(log.texts[0]), QStringLiteral("1–100"));
    EXPECT_EQ(withoutMs(log.texts[1]), QStringLiteral("1–100 / 250"));
    EXPECT_EQ(view.dataTab()->grid()->gridModel()->headerText(0), QStringLiteral("PK · id"));
    clickDb(bar.nextButton());
    ASSERT_TRUE(waitForTotal(view));
    clickDb(bar.nextButton());
    ASSERT_TRUE(waitForTotal(view));
    // Two steps of 100 lead to offset 200, where 50 of the 250 rows are left.
    EXPECT_EQ(withoutMs(bar.rangeLabel()->text()), QStringLiteral("201–250 / 250"));
    EXPECT_FALSE(bar.nextButton()->isEnabled());

    typeLine(bar.smartFilterField(), QStringLiteral("status >= 3"));
    ASSERT_TRUE(waitDbIdle(view));
    EXPECT_EQ(view.page()->offset, 0);
    // Remainders 3 and 4 come 50 times each in 250 rows, so the server answers 100.
    EXPECT_EQ(QString::number(*view.page()->total),
              adminValue(QStringLiteral("SELECT COUNT(*) FROM orders WHERE status >= 3")));
    // Pasted between quotes, this value would close the literal and add a condition true for every
    // row; as a parameter it equals no note.
    typeLine(bar.smartFilterField(), QStringLiteral("note = x' OR '1'='1"));
    ASSERT_TRUE(waitDbIdle(view));
    EXPECT_FALSE(view.error().has_value()) << view.error()->toStdString();
    EXPECT_EQ(view.page()->rows.size(), 0);
    EXPECT_EQ(view.page()->total, 0);

    clickDb(bar.clearButton());
    ASSERT_TRUE(waitDbIdle(view));
    EXPECT_EQ(view.page()->total, 250);
    QTest::keyClicks(bar.pageFilterField(), QStringLiteral("n2"));
    // Among ids 1 to 100, "n2" occurs in n2 and in n20 to n29, except row 24, whose note is NULL.
    EXPECT_LT(view.dataTab()->grid()->rows().size(), 100);
    clickDb(bar.copyButton());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), ExportLimits::formatGrid(view.page()->columns, view.page()->rows));
    // One header line and 100 rows: the copy ignores the page filter.
    EXPECT_EQ(QGuiApplication::clipboard()->text().count(u'\n'), 101);
    for (auto [appearance, name] :
         {std::pair{design::VirelAppearance::dark, "dark"}, std::pair{design::VirelAppearance::soft, "soft"},
          std::pair{design::VirelAppearance::light, "light"}}) {
        rig->theme.setAppearance(appearance, false);
        drainEvents();
        EXPECT_FALSE(grabToPng(&view, QStringLiteral("db_data_mysql_%1").arg(name)).isEmpty());
    }
}

}  // namespace
}  // namespace virel::test
