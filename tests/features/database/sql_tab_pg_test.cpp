// The SQL tab on a real PostgreSQL adapter, by real events: read-only mode (a query runs at once inside a
// read-only transaction, a dangerous statement is refused before the server sees it), the confirmation of a
// dangerous statement, the row limit from the settings, the status line and the grid's 500 rows, a stop that
// keeps the last result (held on a lock of the test's own) and an error that clears it, the templates, paste
// and the copy of a result. Grabbed to PNG with the confirmation open and with a result.

#include "app/core/results/export_limits.h"
#include "app/core/settings/settings_providers.h"
#include "app/features/database/busy_banner.h"
#include "app/features/database/db_chrome_bar.h"
#include "app/features/database/run_confirm_dialog.h"
#include "app/features/database/sql_tab.h"
#include "tests/data/adapters/postgres/support/pg_test_env.h"
#include "tests/features/database/data_tab_support.h"
#include "tests/features/database/database_screen_support.h"
#include "tests/features/database/row_write_support.h"
#include "tests/support/require_env.h"
#include "virel_design/src/controls/category_chip.h"
#include "virel_design/src/controls/icon_button.h"
#include "virel_design/src/controls/notice_area.h"
#include "virel_design/src/controls/virel_label.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

// Plays a user at the SQL tab: the fixture opens the screen, switches to the tab and leaves it
// idle, and the tests type, click and read back what the view, the grid and the status line hold.
// Two further connections watch from outside the screen: admin looks at the tables themselves, and
// stats asks the server which statements it has run. Running a statement is asynchronous, so a
// test either waits for idle before it reads a result or checks the busy state on purpose before
// waiting.
class SqlTabPgTest : public PostgresAdapterTest {
  protected:
    void SetUp() override {
        PostgresAdapterTest::SetUp();
        // Two of the names hold a quote character, a"b and o'brien, so that the template test can
        // tell whether each kind of quoting is doubled where it has to be.
        admin->exec(QStringLiteral("CREATE TABLE %1 (id int PRIMARY KEY, name text);"
                                   "INSERT INTO %1 SELECT g, 'n' || g FROM generate_series(1, 5) g;"
                                   "CREATE TABLE %2 (x int); CREATE TABLE %3 (x int);")
                        .arg(q(QStringLiteral("orders")), schema + QStringLiteral(".\"a\"\"b\""),
                             schema + QStringLiteral(".\"o'brien\"")));
        shared = std::shared_ptr<PostgresAdapter>(connectedAdapter());
        // pg_stat_statements counts for the whole server, so this connection can sit in another
        // database, the one named by the variable, and still see what the screen ran in the test's
        // own.
        stats = std::make_unique<BarePg>(server, requireEnv("VIREL_TEST_PG_EXTENSIONS_DB"));
        rig = std::make_unique<DatabaseScreenRig>(SessionKind::postgres, shared);
        rig->show(QSize(1280, 720));
        ASSERT_TRUE(waitDbIdle(view()));
        clickDb(view().chromeBar()->tabChip(WorkTab::sql));
    }
    void TearDown() override {
        // The screen goes first and then the lock holder, both ahead of the base class's teardown,
        // as a lock still held would block statements that need the locked object.
        rig.reset();
        releaseHeld();
        PostgresAdapterTest::TearDown();
    }

    DatabaseSessionView& view() { return *rig->view; }
    SqlTab& tab() { return *view().sqlTab(); }
    // Clears the editor and enters the text key by key, so the view learns of it through the
    // editor's own change handling and not through a setter.
    void type(const QString& sql) {
        QPlainTextEdit* editor = tab().editor();
        editor->setFocus();
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, sql);
    }
    // Returns right after the click, so the caller decides whether to look at the busy state,
    // expect a dialog or wait for the result.
    void run(const QString& sql) {
        type(sql);
        clickButton(tab().runButton());
    }
    // Changes one field in a copy of the current settings and writes the whole back, so the others
    // keep their values. The update is awaited, so the next run already sees the new limit.
    void setMaxRows(int n) {
        AppSettings settings = rig->container.read(settingsProvider)->state();
        settings.queryMaxRows = n;
        await(rig->container.read(settingsProvider)->update(settings));
    }
    // The status line without its milliseconds.
    QString status() {
        // Puts a fixed " · N ms" in place of the measured time, so "1 rows · 7 ms" becomes "1 rows
        // · N ms" and the test still notices if the time is missing.
        return QString(tab().statusLabel()->text())
            .replace(QRegularExpression(QStringLiteral(" · \\d+ ms")), QStringLiteral(" · N ms"));
    }
    // How often the server ran statements on the test's table that begin so.
    qint64 calls(const QString& start) {
        // The schema in the second pattern keeps statements on other tests' tables out of the
        // count. A sum over no rows is null, which coalesce turns into 0.
        return stats
            ->value(QStringLiteral("SELECT coalesce(sum(calls), 0) FROM pg_stat_statements WHERE query LIKE $1 "
                                   "AND query LIKE $2"),
                    {start + u'%', u'%' + schema + QStringLiteral(".orders%")})
            .toLongLong();
    }

    std::shared_ptr<PostgresAdapter> shared;
    std::unique_ptr<BarePg> stats;
    std::unique_ptr<DatabaseScreenRig> rig;
};

TEST_F(SqlTabPgTest, ReadOnlyModeRunsQueriesAndRefusesChanges) {
    ASSERT_TRUE(view().isReadOnly());
    EXPECT_EQ(tab().editor()->toPlainText(), QStringLiteral("SELECT 1;"));
    EXPECT_FALSE(tab().copyButton()->isEnabled());
    // The checks from here to the wait look at the tab while the statement is still under way:
    // running again is blocked, but the templates and paste stay usable.
    clickButton(tab().runButton());
    EXPECT_FALSE(showsDialog(&view()));
    EXPECT_EQ(view().operation().label(), QStringLiteral("SQL"));
    EXPECT_FALSE(tab().runButton()->isEnabled()) << "not while busy";
    EXPECT_TRUE(tab().chip(SqlTemplateKind::select)->isEnabled());
    EXPECT_TRUE(tab().pasteButton()->isEnabled());
    ASSERT_TRUE(waitDbIdle(view()));
    EXPECT_FALSE(view().error().has_value()) << view().error()->toStdString();
    EXPECT_EQ(status(), QStringLiteral("1 rows · N ms"));
    EXPECT_TRUE(tab().copyButton()->isEnabled());

    const QString update = QStringLiteral("UPDATE %1.orders SET name = 'x'").arg(schema);
    run(update);
    EXPECT_EQ(view().error(), QStringLiteral("只读模式"));
    EXPECT_FALSE(view().isBusy());
    EXPECT_FALSE(showsDialog(&view()));
    // A round trip through the same adapter comes before the count, so that an UPDATE that had
    // slipped through would have had its chance to show up in the statistics.
    await(shared->query(QStringLiteral("SELECT 1"), std::nullopt, 1));
    EXPECT_EQ(calls(QStringLiteral("UPDATE")), 0);

    // Asks the server about the very transaction the statement runs in, so "on" shows that the
    // mode holds there and not just in the screen's own check.
    run(QStringLiteral("SELECT current_setting('transaction_read_only') AS ro"));
    ASSERT_TRUE(waitDbIdle(view()));
    EXPECT_EQ(view().sqlResult()->rows.value(0).value(0).toString(), QStringLiteral("on"));
    clickDb(view().chromeBar()->readOnlyChip());
    ASSERT_FALSE(view().isReadOnly());
    // The editor still holds the same query, so the mode is the one thing that differs between
    // "on" and "off".
    clickButton(tab().runButton());
    ASSERT_TRUE(waitDbIdle(view()));
    EXPECT_EQ(view().sqlResult()->rows.value(0).value(0).toString(), QStringLiteral("off"));
}

TEST_F(SqlTabPgTest, ADangerousStatementRunsOnlyOnceConfirmed) {
    clickDb(view().chromeBar()->readOnlyChip());
    ASSERT_FALSE(view().isReadOnly());
    const QString update = QStringLiteral("UPDATE %1.orders SET name = 'x' WHERE id <= 3").arg(schema);
    // The leading spaces here and the line break from Enter below stay in the editor but must be
    // gone from the text in the dialog.
    type(QStringLiteral("  ") + update);
    QTest::keyClick(tab().editor(), Qt::Key_Return);
    EXPECT_EQ(view().sqlText(), QStringLiteral("  ") + update + u'\n') << "Enter breaks the line";
    clickButton(tab().runButton());
    auto* question = shownDialog<RunConfirmDialog>(&view());
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text(), update) << "the statement as it runs, trimmed";
    EXPECT_EQ(question->confirmButton()->text(), QStringLiteral("执行"));
    grabScreenWithDialog(rig->theme, &view(), question, "db_sql_confirm_pg");
    clickButton(question->cancelButton());
    ASSERT_TRUE(dialogGone(&view()));
    // Refuses a second time, now by a click beside the dialog. The pointer is fetched anew for
    // each run, since the earlier dialog is gone by then.
    clickButton(tab().runButton());
    question = shownDialog<RunConfirmDialog>(&view());
    ASSERT_TRUE(question);
    clickBesideDialog(&view());
    ASSERT_TRUE(dialogGone(&view()));
    EXPECT_FALSE(view().isBusy());
    await(shared->query(QStringLiteral("SELECT 1"), std::nullopt, 1));
    EXPECT_EQ(calls(QStringLiteral("UPDATE")), 0);
    EXPECT_FALSE(view().error().has_value());

    // The third run uses the text left from the two refusals, so refusing must not have changed
    // it. Ids 1 to 3 of the five rows match, hence "affected 3".
    clickButton(tab().runButton());
    question = shownDialog<RunConfirmDialog>(&view());
    ASSERT_TRUE(question);
    ASSERT_TRUE(answerAndSettle(view(), question->confirmButton()));
    EXPECT_FALSE(view().error().has_value()) << view().error()->toStdString();
    EXPECT_EQ(status(), QStringLiteral("0 rows · N ms · affected 3"));
    EXPECT_TRUE(tab().grid()->columns().isEmpty()) << "a statement without a result set shows 无结果集";
    EXPECT_FALSE(tab().copyButton()->isEnabled());
    // Read past the screen's adapter, so the 3 shows that the change is committed and visible to
    // others.
    EXPECT_EQ(admin->value(QStringLiteral("SELECT count(*) FROM %1 WHERE name = 'x'").arg(q(QStringLiteral("orders")))),
              QStringLiteral("3"));
}

TEST_F(SqlTabPgTest, TheRowLimitTheStatusLineAndTheGrid) {
    // 6000 rows are more than the largest result expected below, so it is the limit that ends each
    // result and not the data.
    const QString series = QStringLiteral("SELECT g FROM generate_series(1, 6000) g");
    struct Case {
        int setting;
        int rows;
    };
    // A setting of 0 is raised to 1, 100000 is lowered to 5000, and 800 lies in the range and is
    // used as it is.
    for (const Case c : {Case{0, 1}, Case{100000, 5000}, Case{800, 800}}) {
        setMaxRows(c.setting);
        run(series);
        ASSERT_TRUE(waitDbIdle(view()));
        EXPECT_FALSE(view().error().has_value()) << view().error()->toStdString();
        EXPECT_EQ(view().sqlResult()->rows.size(), c.rows) << c.setting;
        EXPECT_EQ(status(), QString::number(c.rows) + QStringLiteral(" rows · N ms")) << c.setting;
        // The grid has a smaller limit of its own: the three cases show 1, 500 and 500 rows, while
        // the status line goes on counting the whole result.
        EXPECT_EQ(tab().grid()->rows().size(), std::min(c.rows, 500)) << c.setting;
    }
    // Follows the 800-row case: a last value of 500 means that the grid shows the first rows, in
    // order.
    EXPECT_EQ(tab().grid()->rows().last().value(0).toString(), QStringLiteral("500"));
    for (auto [appearance, look] :
         {std::pair{design::VirelAppearance::dark, "dark"}, std::pair{design::VirelAppearance::soft, "soft"},
          std::pair{design::VirelAppearance::light, "light"}}) {
        rig->theme.setAppearance(appearance, false);
        drainEvents();
        EXPECT_FALSE(grabToPng(&view(), QStringLiteral("db_sql_result_pg_%1").arg(look)).isEmpty());
    }

    // The copy holds at most 200 rows of the whole result.
    setMaxRows(1000);
    // One row more than the copy takes, and well under the row limit just set, so the cut can come
    // from the copy alone.
    run(QStringLiteral("SELECT g FROM generate_series(1, 201) g"));
    ASSERT_TRUE(waitDbIdle(view()));
    clickDb(tab().copyButton());
    const QString copied = QGuiApplication::clipboard()->text();
    // The column name makes the first line and the values follow, one to a line; the last line
    // says that rows were left out.
    EXPECT_TRUE(copied.startsWith(QStringLiteral("g\n1\n"))) << copied.left(20).toStdString();
    EXPECT_TRUE(copied.endsWith(QStringLiteral("…<截断至 200 行>\n"))) << copied.right(30).toStdString();
    EXPECT_EQ(design::NoticeArea::of(&view())->text(), QStringLiteral("已复制"));
}

TEST_F(SqlTabPgTest, AStopKeepsTheLastResultAndAnErrorClearsIt) {
    run(QStringLiteral("SELECT 42 AS answer"));
    ASSERT_TRUE(waitDbIdle(view()));
    // The name is unique to this run, so the wait below finds this statement on the server and no
    // other.
    const QString marker = uniqueName(QStringLiteral("held_"));
    // The statement hangs on a lock, so the stop is certain to meet it while it runs and cannot
    // come too late.
    run(heldStatement(marker));
    waitForRunning(marker, 1);
    clickDb(view().busyBanner()->stopButton());
    // Checked without any wait: the screen has to be free as soon as stop is clicked, although the
    // lock is still held.
    EXPECT_EQ(view().error(), QStringLiteral("已取消"));
    EXPECT_FALSE(view().isBusy());
    // The held statement brought no result, so the one from the first run, with its "answer"
    // column, must still be there.
    ASSERT_TRUE(view().sqlResult().has_value());
    EXPECT_EQ(view().sqlResult()->columns, QStringList{QStringLiteral("answer")});
    EXPECT_TRUE(tab().statusLabel()->isVisible());
    releaseHeld();
    // The next statement goes over the same adapter and must not start while that is still
    // reconnecting after the stop.
    ASSERT_TRUE(waitUntil([&] { return !shared->isReconnecting(); }, 60000));

    // Outside read-only mode the server itself reads the text (the read-only check would refuse it first).
    clickDb(view().chromeBar()->readOnlyChip());
    ASSERT_FALSE(view().isReadOnly());
    run(QStringLiteral("SELEC 1"));
    ASSERT_TRUE(waitDbIdle(view()));
    ASSERT_TRUE(view().error().has_value());
    EXPECT_TRUE(view().error()->contains(QStringLiteral("syntax error"))) << view().error()->toStdString();
    EXPECT_FALSE(view().sqlResult().has_value());
    EXPECT_FALSE(tab().statusLabel()->isVisible());
    EXPECT_FALSE(tab().grid()->isVisible());
}

TEST_F(SqlTabPgTest, TemplatesQuoteTheOpenTableAndPasteReplacesTheText) {
    // No table is open yet, so the template has nothing to name: it reports an error and leaves
    // the editor's text alone.
    clickDb(tab().chip(SqlTemplateKind::count));
    EXPECT_EQ(view().error(), QStringLiteral("请先选择表"));
    EXPECT_EQ(tab().editor()->toPlainText(), QStringLiteral("SELECT 1;"));

    ASSERT_TRUE(clickBrowserRow(view(), schema));
    ASSERT_TRUE(waitDbIdle(view()));
    const QString target = u'"' + schema + QStringLiteral("\".");
    struct Case {
        QString table;
        SqlTemplateKind kind;
        QString text;
    };
    // A name in double quotes doubles a double quote, so a"b becomes "a""b"; a string in single
    // quotes doubles a single quote, so o'brien becomes 'o''brien'. The last case needs the second
    // form, as it looks the table up by its name as a value.
    const QList<Case> cases{
        {QStringLiteral("orders"), SqlTemplateKind::select,
         QStringLiteral("SELECT * FROM ") + target + QStringLiteral("\"orders\" LIMIT 100;")},
        {QStringLiteral("orders"), SqlTemplateKind::count,
         QStringLiteral("SELECT COUNT(*) AS cnt FROM ") + target + QStringLiteral("\"orders\";")},
        {QStringLiteral("a\"b"), SqlTemplateKind::select,
         QStringLiteral("SELECT * FROM ") + target + QStringLiteral("\"a\"\"b\" LIMIT 100;")},
        {QStringLiteral("o'brien"), SqlTemplateKind::desc,
         QStringLiteral("SELECT column_name, data_type, is_nullable FROM information_schema.columns WHERE "
                        "table_schema = '") +
             schema + QStringLiteral("' AND table_name = 'o''brien' ORDER BY ordinal_position;")},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(clickBrowserRow(view(), c.table, schema)) << c.table.toStdString();
        ASSERT_TRUE(waitDbIdle(view()));
        // Opening a table brings the data tab to the front, so each round has to go back to the
        // SQL tab before its chip can be clicked.
        EXPECT_EQ(view().tab(), WorkTab::data);
        clickDb(view().chromeBar()->tabChip(WorkTab::sql));
        clickDb(tab().chip(c.kind));
        EXPECT_EQ(tab().editor()->toPlainText(), c.text);
        EXPECT_EQ(view().tab(), WorkTab::sql);
        EXPECT_FALSE(view().isBusy()) << "a template is not run";
    }
    // The quoted names reach the very tables.
    clickButton(tab().runButton());
    ASSERT_TRUE(waitDbIdle(view()));
    EXPECT_FALSE(view().error().has_value()) << view().error()->toStdString();
    // The editor still holds the last case, the column query for o'brien. That table has the
    // single column x, so one row means that the name was found.
    EXPECT_EQ(view().sqlResult()->rows.size(), 1);

    QGuiApplication::clipboard()->setText(QStringLiteral("SELECT 2;"));
    clickDb(tab().pasteButton());
    EXPECT_EQ(tab().editor()->toPlainText(), QStringLiteral("SELECT 2;"));
    // The pasted text must reach the view as well as the editor, as both are read in these tests.
    EXPECT_EQ(view().sqlText(), QStringLiteral("SELECT 2;"));
}

TEST_F(SqlTabPgTest, AfterAnSqlRunTheDataTabStillCopiesItsWholePage) {
    ASSERT_TRUE(clickBrowserRow(view(), schema));
    ASSERT_TRUE(waitDbIdle(view()));
    ASSERT_TRUE(clickBrowserRow(view(), QStringLiteral("orders"), schema));
    ASSERT_TRUE(waitDbIdle(view()));
    clickDb(view().chromeBar()->tabChip(WorkTab::sql));
    run(QStringLiteral("SELECT 42 AS answer"));
    ASSERT_TRUE(waitDbIdle(view()));
    ASSERT_TRUE(view().sqlResult().has_value());

    clickDb(view().chromeBar()->tabChip(WorkTab::data));
    DataToolbar& bar = dataToolbar(view());
    // Among the names n1 to n5 the filter "n3" matches one, which makes the visible rows differ
    // from the page the copy should take.
    QTest::keyClicks(bar.pageFilterField(), QStringLiteral("n3"));
    ASSERT_EQ(view().dataTab()->grid()->rows().size(), 1) << "the page filter hides four of the five rows";
    // Emptied first, so that text from an earlier copy cannot pass for the result of this click.
    QGuiApplication::clipboard()->clear();
    clickDb(bar.copyButton());
    const QString copied = QGuiApplication::clipboard()->text();
    // The expected text is built from the view's page, which still has all five rows while the
    // grid shows one.
    EXPECT_EQ(copied, ExportLimits::formatGrid(view().page()->columns, view().page()->rows));
    EXPECT_TRUE(copied.startsWith(QStringLiteral("id\tname\n1\tn1\n2\tn2\n"))) << copied.toStdString();
    EXPECT_EQ(copied.count(u'\n'), 6) << "the header and all five rows, the hidden ones too";
    EXPECT_FALSE(copied.contains(QStringLiteral("answer"))) << "the table's page, not the statement's result";
}

}  // namespace
}  // namespace virel::test
