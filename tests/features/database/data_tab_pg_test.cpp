// The data tab over a real PostgreSQL adapter: paging with the count hint (read from the server's
// pg_stat_statements), the one-line filter and the filter rows as parameters, the page filter and the page
// copy, and a count hint that returns after another page was stored (held on a lock of the test's own);
// grabbed to PNG in the three appearances.

#include "app/core/results/export_limits.h"
#include "app/features/database/filter_panel.h"
#include "app/features/database/filter_row.h"
#include "app/features/database/filter_toggle_button.h"
#include "tests/data/adapters/postgres/support/pg_test_env.h"
#include "tests/features/database/data_tab_support.h"
#include "tests/features/database/database_screen_support.h"
#include "tests/support/require_env.h"
#include "tests/support/screen/screen_grab.h"
#include "virel_design/src/controls/icon_button.h"
#include "virel_design/src/controls/notice_area.h"
#include "virel_design/src/controls/text_button.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/controls/virel_label.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

// Runs the database screen against a live PostgreSQL server and checks its results by other
// connections. The admin connection seeds the tables and supplies expected counts, stats reads how
// often the server ran a statement, and holder keeps a table locked while a count has to hang.
// Clicks and keys start the loads. A load can end before its count hint arrives, so a test waits
// either for an idle view or for a total, and calls fence() before it concludes that nothing more
// was sent.
class DataTabPgTest : public PostgresAdapterTest {
  protected:
    void SetUp() override {
        PostgresAdapterTest::SetUp();
        // Row g has id g, status g % 5, amount g * 16 and the note 'n' followed by g, or NULL
        // where g ends in 4. Row 14 is thus 14, 4, NULL, 224. The second table has no columns at
        // all, for the filter controls that need one.
        admin->exec(QStringLiteral("CREATE TABLE %1 (id serial PRIMARY KEY, status int, note text, amount bigint);"
                                   "INSERT INTO %1 (status, note, amount) SELECT g % 5, CASE WHEN g % 10 = 4 THEN NULL "
                                   "ELSE 'n' || g END, g * 16 FROM generate_series(1, 250) g;"
                                   "CREATE TABLE %2 ();")
                        .arg(q(QStringLiteral("orders")), q(QStringLiteral("nocols"))));
        shared = std::shared_ptr<PostgresAdapter>(connectedAdapter());
        // The pg_stat_statements view can be read only in a database where the extension is
        // installed, but it reports on the whole server, so stats connects to another database
        // than the screen does.
        stats = std::make_unique<BarePg>(server, requireEnv("VIREL_TEST_PG_EXTENSIONS_DB"));
        rig = std::make_unique<DatabaseScreenRig>(SessionKind::postgres, shared);
    }
    void TearDown() override {
        // The screen goes first, so it sends nothing more. Then the lock is let go, which a test
        // that stopped early may still hold: an open ACCESS EXCLUSIVE lock makes any other use of
        // that table wait.
        rig.reset();
        releaseHeld();
        PostgresAdapterTest::TearDown();
    }

    void openOrders(const QString& table = QStringLiteral("orders")) {
        rig->show(QSize(1280, 720));
        ASSERT_TRUE(waitDbIdle(*rig->view));
        // The schema is opened before the table because clickBrowserRow finds a table only by its
        // line under that root, and returns false when there is none.
        ASSERT_TRUE(clickBrowserRow(*rig->view, schema));
        ASSERT_TRUE(waitDbIdle(*rig->view));
        ASSERT_TRUE(clickBrowserRow(*rig->view, table, schema));
        ASSERT_TRUE(waitForTotal(*rig->view));
        ASSERT_FALSE(rig->view->error().has_value()) << rig->view->error()->toStdString();
    }
    // How often the server ran statements of the screen's on the test's schema that begin so.
    qint64 calls(const QString& start) {
        // The sum over no rows is NULL, hence the coalesce to 0. The schema name in the second
        // pattern keeps out statements on other schemas. LIKE minds upper and lower case, so start
        // must be spelled just as the statement is.
        return stats
            ->value(QStringLiteral("SELECT coalesce(sum(calls), 0) FROM pg_stat_statements WHERE query LIKE $1 "
                                   "AND query LIKE $2"),
                    {start + u'%', u'%' + schema + QStringLiteral("%orders%")})
            .toLongLong();
    }
    // Everything the screen sent before this has ended: the adapter runs its statements in order.
    void fence() { await(shared->query(QStringLiteral("SELECT 1"), std::nullopt, 1)); }
    // The expected number comes from the server, past the screen's own filter code. The condition
    // goes in as SQL text. Both arguments are passed to one arg() call, which replaces them in a
    // single pass, so a '%12%' inside the condition is not taken for a place marker.
    QString count(const QString& where) {
        return admin->value(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(q(QStringLiteral("orders")), where));
    }
    void grab(const QString& name) {
        for (auto [appearance, look] :
             {std::pair{design::VirelAppearance::dark, "dark"}, std::pair{design::VirelAppearance::soft, "soft"},
              std::pair{design::VirelAppearance::light, "light"}}) {
            // Events are drained after each switch and before the grab. The rig starts out dark,
            // so the helper ends there too and later steps see the look they began with.
            rig->theme.setAppearance(appearance, false);
            drainEvents();
            EXPECT_FALSE(grabToPng(rig->view.get(), QStringLiteral("%1_%2").arg(name, look)).isEmpty());
        }
        rig->theme.setAppearance(design::VirelAppearance::dark, false);
    }

    // Kept here as well as in the rig's session, so that fence() can queue a statement behind the
    // screen's own on the same adapter.
    std::shared_ptr<PostgresAdapter> shared;
    std::unique_ptr<BarePg> stats;
    std::unique_ptr<DatabaseScreenRig> rig;
};

TEST_F(DataTabPgTest, PagesWithTheCountHintAndPageSizes) {
    rig->show(QSize(1280, 720));
    DatabaseSessionView& view = *rig->view;
    ASSERT_TRUE(waitDbIdle(view));
    EXPECT_EQ(view.dataTab()->placeholder()->text(), QStringLiteral("选择表"));
    EXPECT_TRUE(view.dataTab()->placeholder()->isVisible());
    // The log is connected before the table is clicked; later, it would miss the text without a
    // total, which is shown only until the count arrives.
    PageLog log(view);
    ASSERT_TRUE(clickBrowserRow(view, schema));
    ASSERT_TRUE(waitDbIdle(view));
    ASSERT_TRUE(clickBrowserRow(view, QStringLiteral("orders"), schema));
    ASSERT_TRUE(waitForTotal(view));
    DataToolbar& bar = dataToolbar(view);
    // The page is announced twice: first without a total, then again once the count hint has
    // filled it in.
    ASSERT_EQ(log.texts.size(), 2);
    EXPECT_TRUE(endsWithMs(log.texts[0])) << log.texts[0].toStdString();
    EXPECT_EQ(withoutMs(log.texts[0]), QStringLiteral("1–100"));
    EXPECT_EQ(withoutMs(log.texts[1]), QStringLiteral("1–100 / 250"));
    EXPECT_EQ(bar.rangeLabel()->text(), log.texts[1]);
    EXPECT_TRUE(view.dataTab()->showsGrid());
    EXPECT_EQ(view.dataTab()->grid()->rows().size(), 100);
    EXPECT_EQ(view.dataTab()->grid()->gridModel()->headerText(0), QStringLiteral("PK · id"));
    EXPECT_FALSE(bar.previousButton()->isEnabled());
    EXPECT_TRUE(bar.nextButton()->isEnabled());
    EXPECT_TRUE(bar.copyButton()->isEnabled());
    EXPECT_FALSE(bar.clearButton()->isVisible());
    EXPECT_EQ(bar.pageSizeChoice()->currentText(), QStringLiteral("100/页"));

    log.texts.clear();
    clickDb(bar.nextButton());
    // Read straight after the click, with no wait: the load has to be under way when the click
    // returns.
    EXPECT_EQ(view.operation().label(), QStringLiteral("加载"));
    EXPECT_FALSE(bar.nextButton()->isEnabled()) << "not while busy";
    ASSERT_TRUE(waitForTotal(view));
    EXPECT_EQ(log.texts.size(), 2);
    // The size check above does not stop the test, so value() is used here: it gives an empty text
    // where an index past the end would abort.
    EXPECT_EQ(withoutMs(log.texts.value(0)), QStringLiteral("101–200"));
    EXPECT_EQ(withoutMs(log.texts.value(1)), QStringLiteral("101–200 / 250"));
    EXPECT_TRUE(bar.previousButton()->isEnabled());

    log.texts.clear();
    clickDb(bar.nextButton());
    ASSERT_TRUE(waitForTotal(view));
    EXPECT_EQ(withoutMs(log.texts.value(0)), QStringLiteral("201–250"));
    EXPECT_EQ(withoutMs(bar.rangeLabel()->text()), QStringLiteral("201–250 / 250"));
    EXPECT_FALSE(bar.nextButton()->isEnabled()) << "the last page";
    // Offset 200 leaves 250 - 200 = 50 rows, fewer than the page size, and the end of the range
    // equals the total.
    EXPECT_EQ(view.dataTab()->grid()->rows().size(), 50);

    // A new page size loads the first page with its count: no count hint follows it.
    fence();
    // The server's counters only grow, so the test compares with a reading taken now. The fence
    // before it makes sure that the earlier count hints are already in the figures.
    const qint64 counts = calls(QStringLiteral("SELECT COUNT(*)"));
    const qint64 pages = calls(QStringLiteral("SELECT * FROM"));
    log.texts.clear();
    ASSERT_TRUE(chooseByKeys(bar.pageSizeChoice(), QStringLiteral("50/页")));
    EXPECT_EQ(view.operation().label(), QStringLiteral("刷新"));
    ASSERT_TRUE(waitDbIdle(view));
    // An unwanted count hint would be sent after the view is idle. The fence runs behind it, so it
    // would show up in the counters read below.
    fence();
    EXPECT_EQ(view.pageSize(), 50);
    // Page and total arrive together, so the range is announced once, not twice as after a step to
    // the next page.
    EXPECT_EQ(log.texts.size(), 1);
    EXPECT_EQ(withoutMs(bar.rangeLabel()->text()), QStringLiteral("1–50 / 250"));
    EXPECT_EQ(calls(QStringLiteral("SELECT COUNT(*)")), counts + 1);
    EXPECT_EQ(calls(QStringLiteral("SELECT * FROM")), pages + 1);

    // "上一页" from offset 50 under a page size of 100 loads the first page.
    ASSERT_TRUE(chooseByKeys(bar.pageSizeChoice(), QStringLiteral("100/页")));
    ASSERT_TRUE(waitDbIdle(view));
    // Offset 50 is no multiple of 100, which the buttons alone would not reach at this page size.
    view.reloadPage(false, 50);
    ASSERT_TRUE(waitForTotal(view));
    EXPECT_EQ(withoutMs(bar.rangeLabel()->text()), QStringLiteral("51–150 / 250"));
    // 50 - 100 would be -50; the offset stops at 0 instead.
    clickDb(bar.previousButton());
    ASSERT_TRUE(waitForTotal(view));
    EXPECT_EQ(view.page()->offset, 0);
    EXPECT_EQ(withoutMs(bar.rangeLabel()->text()), QStringLiteral("1–100 / 250"));

    // "刷新" keeps the offset and counts with the page.
    clickDb(bar.nextButton());
    ASSERT_TRUE(waitForTotal(view));
    clickDb(bar.refreshButton());
    EXPECT_EQ(view.operation().label(), QStringLiteral("刷新"));
    ASSERT_TRUE(waitForTotal(view));
    EXPECT_EQ(view.page()->offset, 100);
}

// One sequence in which each step relies on the filters left by the one before: one typed filter,
// a second, a third by hand, then one removed and the rest cleared.
TEST_F(DataTabPgTest, FiltersRunAsParametersAndOnlyThroughALoad) {
    openOrders();
    DatabaseSessionView& view = *rig->view;
    DataToolbar& bar = dataToolbar(view);

    typeLine(bar.smartFilterField(), QStringLiteral("status >= 3"));
    ASSERT_TRUE(waitDbIdle(view));
    ASSERT_EQ(view.serverFilters().size(), 1);
    // The line is split into column, operator and value, and the value stays text: "3", not a
    // number.
    EXPECT_EQ(*view.serverFilters()[0],
              (SqlColumnFilter{QStringLiteral("status"), SqlFilterOp::gte, QStringLiteral("3")}));
    EXPECT_TRUE(view.isFilterPanelOpen());
    // A line that was understood leaves the field empty; the one refused further down stays, so
    // the user can correct it.
    EXPECT_EQ(bar.smartFilterField()->text(), QString());
    EXPECT_EQ(view.page()->total, count(QStringLiteral("status >= 3")).toLongLong());
    // Column 1 is status, since id is column 0.
    for (const DbCellRow& row : view.page()->rows) EXPECT_GE(row.value(1).toInt(), 3);
    FilterPanel* panel = view.dataTab()->filterPanel();
    ASSERT_EQ(panel->rows().size(), 1);
    EXPECT_EQ(panel->rows()[0]->columnChoice()->currentText(), QStringLiteral("status"));
    EXPECT_EQ(panel->rows()[0]->operatorChoice()->currentText(), QStringLiteral("≥"));
    EXPECT_EQ(panel->rows()[0]->valueField()->text(), QStringLiteral("3"));
    EXPECT_EQ(bar.filterButton()->badge(), 1);
    EXPECT_TRUE(bar.filterButton()->isAccent());
    EXPECT_TRUE(bar.clearButton()->isVisible());

    // A value is a parameter, never SQL.
    typeLine(bar.smartFilterField(), QStringLiteral("note = x' OR '1'='1"));
    ASSERT_TRUE(waitDbIdle(view));
    EXPECT_FALSE(view.error().has_value()) << view.error()->toStdString();
    // A second line adds to the filters and does not replace them: the status condition still
    // holds.
    ASSERT_EQ(view.serverFilters().size(), 2);
    EXPECT_EQ(view.serverFilters()[1]->value, QStringLiteral("x' OR '1'='1"));
    EXPECT_EQ(view.page()->rows.size(), 0);
    EXPECT_EQ(view.page()->total, 0);
    // The range runs from offset + 1 to offset + rows, so an empty first page reads 1 to 0.
    EXPECT_EQ(withoutMs(bar.rangeLabel()->text()), QStringLiteral("1–0 / 0"));
    EXPECT_FALSE(bar.copyButton()->isEnabled());
    EXPECT_EQ(count(QStringLiteral("true")), QStringLiteral("250"));

    // The column is unknown, so the line is refused before any load: the view is not busy and the
    // two filters stand.
    typeLine(bar.smartFilterField(), QStringLiteral("nosuch = 1"));
    EXPECT_EQ(view.error(), QStringLiteral("筛选无法解析"));
    EXPECT_EQ(bar.smartFilterField()->text(), QStringLiteral("nosuch = 1"));
    EXPECT_EQ(view.serverFilters().size(), 2);
    EXPECT_FALSE(view.isBusy());

    // A row added by "条件" is eq on the first column with no value: not active until it has one, while an
    // operator that takes no value is active at once. Nothing loads until "应用".
    clickDb(panel->addButton());
    ASSERT_EQ(panel->rows().size(), 3);
    FilterRow* third = panel->rows()[2];
    EXPECT_EQ(third->columnChoice()->currentText(), QStringLiteral("id"));
    EXPECT_EQ(third->operatorChoice()->currentText(), QStringLiteral("="));
    EXPECT_EQ(third->valueField()->placeholderText(), QStringLiteral("值"));
    // Three blanks do not count as a value, so the row stays inactive and the count of active
    // filters remains 2.
    QTest::keyClicks(third->valueField(), QStringLiteral("   "));
    EXPECT_EQ(view.activeFilters().size(), 2);
    ASSERT_TRUE(chooseByKeys(third->columnChoice(), QStringLiteral("note")));
    ASSERT_TRUE(chooseByKeys(third->operatorChoice(), QStringLiteral("为 NULL")));
    EXPECT_FALSE(third->valueField()->isVisible());
    EXPECT_TRUE(third->noValueLabel()->isVisible());
    EXPECT_EQ(third->noValueLabel()->text(), QStringLiteral("无需输入值"));
    EXPECT_EQ(view.activeFilters().size(), 3);
    EXPECT_EQ(bar.filterButton()->badge(), 3);
    EXPECT_FALSE(view.isBusy()) << "a row takes effect only through a load";
    grab(QStringLiteral("db_data_filters_pg"));

    // Removing the first row leaves the others with their own fields and values.
    QLineEdit* secondField = panel->rows()[1]->valueField();
    clickDb(panel->rows()[0]->removeButton());
    drainEvents();
    ASSERT_EQ(panel->rows().size(), 2);
    // The field object itself is compared, not just its text: the second row moves up to index 0
    // and is not rebuilt, so typed input survives.
    EXPECT_EQ(panel->rows()[0]->valueField(), secondField);
    EXPECT_EQ(secondField->text(), QStringLiteral("x' OR '1'='1"));
    EXPECT_EQ(panel->rows()[1]->operatorChoice()->currentText(), QStringLiteral("为 NULL"));
    // Enter is left out, so the new text waits in the row until the apply button loads it.
    typeLine(secondField, QStringLiteral("n1"), false);
    clickDb(panel->applyButton());
    EXPECT_EQ(view.operation().label(), QStringLiteral("刷新"));
    ASSERT_TRUE(waitDbIdle(view));
    EXPECT_EQ(view.page()->total, 0) << "n1 has a note, so it is not NULL";
    ASSERT_TRUE(chooseByKeys(panel->rows()[1]->operatorChoice(), QStringLiteral("非 NULL")));
    clickDb(panel->applyButton());
    ASSERT_TRUE(waitDbIdle(view));
    // With the second row turned to not NULL, the filters ask for note n1 and a note present,
    // which only row 1 meets.
    EXPECT_EQ(view.page()->total, 1);

    clickDb(bar.clearButton());
    ASSERT_TRUE(waitDbIdle(view));
    EXPECT_TRUE(view.serverFilters().isEmpty());
    EXPECT_FALSE(bar.clearButton()->isVisible());
    EXPECT_EQ(view.page()->total, 250);
    EXPECT_EQ(bar.filterButton()->badge(), 0);
    // The accent has two causes, an active filter or an open panel, so it goes only when the panel
    // closes as well.
    EXPECT_TRUE(bar.filterButton()->isAccent()) << "the panel is still open";
    clickDb(bar.filterButton());
    EXPECT_FALSE(view.isFilterPanelOpen());
    EXPECT_FALSE(bar.filterButton()->isAccent());

    // A table without columns takes no filter row.
    ASSERT_TRUE(clickBrowserRow(view, QStringLiteral("nocols"), schema));
    ASSERT_TRUE(waitDbIdle(view));
    EXPECT_TRUE(view.serverFilters().isEmpty());
    EXPECT_FALSE(bar.addButton()->isEnabled());
    EXPECT_FALSE(bar.filterButton()->isEnabled());
    // The panel is closed and its button is off, so no click can fill it; it is handed empty lists
    // directly.
    view.dataTab()->filterPanel()->present({}, {}, false);
    EXPECT_FALSE(view.dataTab()->filterPanel()->addButton()->isEnabled());
}

TEST_F(DataTabPgTest, ThePageFilterKeepsMatchingRowsAndTheCopyTakesTheWholePage) {
    openOrders();
    DatabaseSessionView& view = *rig->view;
    DataToolbar& bar = dataToolbar(view);
    ASSERT_TRUE(chooseByKeys(bar.pageSizeChoice(), QStringLiteral("200/页")));
    ASSERT_TRUE(waitDbIdle(view));
    ResultGrid* grid = view.dataTab()->grid();
    // The page now holds ids 1 to 200, which the id condition in the expected count below relies
    // on.
    ASSERT_EQ(grid->rows().size(), 200);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->cellRect(2, 1).center());
    EXPECT_EQ(view.selectedRow(), 2);

    QTest::keyClicks(bar.pageFilterField(), QStringLiteral(" 12"));
    // The leading blank is trimmed before matching.
    EXPECT_EQ(view.localFilter(), QStringLiteral("12"));
    EXPECT_FALSE(view.selectedRow().has_value()) << "typing clears the selection";
    // The server repeats the match over the text of each column. For a NULL note its LIKE gives
    // NULL, and the row then counts only if another column matches.
    const QString expected =
        count(QStringLiteral("id <= 200 AND (id::text LIKE '%12%' OR status::text LIKE '%12%' OR note LIKE '%12%' "
                             "OR amount::text LIKE '%12%')"));
    EXPECT_EQ(QString::number(grid->rows().size()), expected);
    // 3120 is 195 * 16. Row 195 has status 0 and note n195, so only its amount contains 12; the
    // row proves that numbers are searched too.
    bool found3120 = false;
    for (const DbCellRow& row : grid->rows()) found3120 = found3120 || row.value(3).toLongLong() == 3120;
    EXPECT_TRUE(found3120) << "a number matches by its decimal text";

    // Emptied first, so that text left by an earlier copy cannot pass for this one.
    QGuiApplication::clipboard()->clear();
    clickDb(bar.copyButton());
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied, ExportLimits::formatGrid(view.page()->columns, view.page()->rows));
    EXPECT_EQ(copied.count(u'\n'), 201) << "the header and all 200 rows, the hidden ones too";
    EXPECT_TRUE(copied.startsWith(QStringLiteral("id\tstatus\tnote\tamount\n1\t1\tn1\t16\n")));
    // Row 4 has status 4, a NULL note and amount 64: the two tabs side by side enclose the empty
    // cell.
    EXPECT_TRUE(copied.contains(QStringLiteral("\n4\t4\t\t64\n"))) << "an absent cell copies as nothing";
    EXPECT_EQ(design::NoticeArea::of(&view)->text(), QStringLiteral("已复制"));

    bar.pageFilterField()->clear();
    // Emptying the field from code brings the rows back at once, without a load.
    EXPECT_EQ(grid->rows().size(), 200);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->cellRect(3, 1).center());
    grid->scrollTo(grid->gridModel()->index(0, 0));
    grab(QStringLiteral("db_data_page_pg"));
}

TEST_F(DataTabPgTest, ACountHintThatReturnsAfterAnotherPageWasStoredIsDropped) {
    // A view whose rows past id 240 wait for a table the test holds: a page of the first rows comes at once,
    // while a count, which reads them all, waits.
    admin->exec(QStringLiteral("CREATE TABLE %1 (a int);"
                               "CREATE FUNCTION %2(i int) RETURNS boolean LANGUAGE plpgsql VOLATILE AS $f$ BEGIN "
                               "IF i > 240 THEN PERFORM count(*) FROM %1; END IF; RETURN true; END $f$;"
                               "CREATE VIEW %3 AS SELECT * FROM %4 WHERE %2(id)")
                    .arg(q(QStringLiteral("gate")), q(QStringLiteral("pass")), q(QStringLiteral("orders_gated")),
                         q(QStringLiteral("orders"))));
    rig->show(QSize(1280, 720));
    DatabaseSessionView& view = *rig->view;
    ASSERT_TRUE(waitDbIdle(view));
    view.openTable(schema, QStringLiteral("orders_gated"));
    ASSERT_TRUE(waitForTotal(view));
    DataToolbar& bar = dataToolbar(view);
    // The filter used below matches 100 rows. At 100 a page its second page would be empty; at 50
    // it holds rows 51 to 100. The size is chosen while the lock is still free, so its count can
    // finish.
    ASSERT_TRUE(chooseByKeys(bar.pageSizeChoice(), QStringLiteral("50/页")));
    ASSERT_TRUE(waitForTotal(view));
    // A lock request not yet granted on the gate table means the count has reached a row past id
    // 240. This query only looks up the table's name and does not read it, so it is not held up
    // itself.
    const auto hintWaits = [&] {
        return admin
                   ->value(
                       QStringLiteral("SELECT count(*) FROM pg_locks WHERE relation = $1::regclass AND NOT granted"),
                       {q(QStringLiteral("gate"))})
                   .toInt() > 0;
    };

    // The first page's count waits; meanwhile a filter row is set and the next page loaded under it.
    holder = std::make_unique<BarePg>(server);
    // The transaction stays open, since the lock lasts until it ends. It needs its own connection
    // because admin must stay free to watch the locks.
    holder->exec(QStringLiteral("BEGIN; LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(q(QStringLiteral("gate"))));
    view.openTable(schema, QStringLiteral("orders_gated"));
    ASSERT_TRUE(waitDbIdle(view));
    // Without this wait the lock could be released before the count ever ran into it, and the test
    // would pass without a late answer.
    ASSERT_TRUE(waitUntil(hintWaits, 60000)) << "the count hint never waited";
    EXPECT_FALSE(view.page()->total.has_value());
    clickDb(bar.filterButton());
    clickDb(view.dataTab()->filterPanel()->addButton());
    FilterRow* row = view.dataTab()->filterPanel()->rows().value(0);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(chooseByKeys(row->columnChoice(), QStringLiteral("status")));
    ASSERT_TRUE(chooseByKeys(row->operatorChoice(), QStringLiteral("≥")));
    QTest::keyClicks(row->valueField(), QStringLiteral("3"));
    PageLog log(view);
    ASSERT_TRUE(bar.nextButton()->isEnabled());
    // This load takes up the filter row, though it was never applied by its own button. Its
    // statements queue behind the count that hangs.
    clickDb(bar.nextButton());
    // Released only after the click, so the old count of 250 comes back when another page has
    // already been asked for.
    releaseHeld();
    ASSERT_TRUE(waitForTotal(view));
    fence();
    // After the fence the old count has ended on the server; draining lets its answer reach the
    // view, so a wrong text would be in the log by now.
    drainEvents();
    const QString filtered = count(QStringLiteral("status >= 3"));
    EXPECT_EQ(view.page()->total, filtered.toLongLong());
    for (const QString& text : log.texts) {
        EXPECT_FALSE(text.contains(QStringLiteral("/ 250")))
            << "the unfiltered count was shown: " << text.toStdString();
    }
    // The filter leaves 100 rows, so the second page of 50 reads 51–100 / 100.
    EXPECT_EQ(withoutMs(bar.rangeLabel()->text()), QStringLiteral("51–100 / ") + filtered);

    // The same with the filter applied and counted while the first count waits: the total stays its own.
    holder = std::make_unique<BarePg>(server);
    holder->exec(QStringLiteral("BEGIN; LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(q(QStringLiteral("gate"))));
    view.openTable(schema, QStringLiteral("orders_gated"));
    ASSERT_TRUE(waitDbIdle(view));
    ASSERT_TRUE(waitUntil(hintWaits, 60000));
    // Unlike the step to the next page, a typed filter loads its page together with a count, so
    // the view gets a total of its own that the older 250 must not replace.
    typeLine(bar.smartFilterField(), QStringLiteral("status >= 3"));
    releaseHeld();
    ASSERT_TRUE(waitForTotal(view));
    fence();
    drainEvents();
    EXPECT_EQ(view.page()->total, filtered.toLongLong());
}

}  // namespace
}  // namespace virel::test
