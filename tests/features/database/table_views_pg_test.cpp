// The structure tab, the properties tab and the summary strip of a real PostgreSQL table opened on the
// screen: the facts PostgreSQL has and those it has not, the row estimate before and after ANALYZE, the
// adapter's CREATE text, a table without a key, what the views show while a held table opens, and PNGs of a
// table of 300 columns with long types in the three appearances.

#include "app/features/database/db_chrome_bar.h"
#include "app/features/database/props_pane.h"
#include "app/features/database/structure_pane.h"
#include "app/features/database/tab_chip.h"
#include "app/features/database/table_summary_bar.h"
#include "tests/data/adapters/postgres/support/pg_test_env.h"
#include "tests/features/database/database_screen_support.h"
#include "virel_design/src/controls/virel_label.h"

#include <QLabel>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

using Facts = QList<std::pair<QString, QString>>;

// Opens real tables on the screen and compares the strip, the properties and the structure with
// the facts known from their creation. Opening a table is the step that loads everything: the
// columns arrive first and the metadata later, and the three views draw from these two. One test
// stretches the gap between them by holding a lock on the table, and another opens a table far
// larger than the panes. The tests keep to the order of showing the screen, opening the schema and
// then the table, with a wait for idle after each.
class TableViewsPgTest : public PostgresAdapterTest {
  protected:
    void SetUp() override {
        PostgresAdapterTest::SetUp();
        // The orders table has a key, a default and a comment, and log has none of them, so the
        // two cover both forms of the views. No ANALYZE is run here, as the first test begins
        // without an estimate.
        admin->exec(
            QStringLiteral("CREATE TABLE %1 (id serial PRIMARY KEY, status int NOT NULL DEFAULT 0, note text);"
                           "INSERT INTO %1 (status, note) SELECT g % 5, 'n' || g FROM generate_series(1, 250) g;"
                           "COMMENT ON TABLE %1 IS 'orders of the shop';"
                           "CREATE TABLE %2 (line text, at timestamp with time zone);")
                .arg(q(QStringLiteral("orders")), q(QStringLiteral("log"))));
        shared = std::shared_ptr<PostgresAdapter>(connectedAdapter());
        rig = std::make_unique<DatabaseScreenRig>(SessionKind::postgres, shared);
    }
    void TearDown() override {
        rig.reset();
        // The lock is given up before the base class's teardown, since an exclusive lock would
        // block any statement there that needs the table.
        releaseHeld();
        PostgresAdapterTest::TearDown();
    }
    void showAndOpen(const QString& table, QSize size = QSize(1100, 640)) {
        rig->show(size);
        ASSERT_TRUE(waitDbIdle(*rig->view));
        ASSERT_TRUE(clickBrowserRow(*rig->view, schema));
        ASSERT_TRUE(waitDbIdle(*rig->view));
        open(table);
    }
    // Opening a table that is already open reads its metadata again, which the ANALYZE check below
    // relies on.
    void open(const QString& table) {
        ASSERT_TRUE(clickBrowserRow(*rig->view, table, schema));
        ASSERT_TRUE(waitDbIdle(*rig->view));
        ASSERT_FALSE(rig->view->error().has_value()) << rig->view->error()->toStdString();
    }
    QString structureText(int row, int column) {
        QWidget* w = rig->view->structurePane()->cell(row, column);
        if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
        return static_cast<design::VirelLabel*>(w)->text();
    }

    std::shared_ptr<PostgresAdapter> shared;
    std::unique_ptr<DatabaseScreenRig> rig;
};

TEST_F(TableViewsPgTest, ATableShowsWhatPostgresKnowsAndDashesForTheRest) {
    showAndOpen(QStringLiteral("orders"));
    DatabaseSessionView& view = *rig->view;
    ASSERT_TRUE(view.tableMeta().has_value());
    const DbTableMeta meta = *view.tableMeta();
    // Never analysed: no estimate, on the strip and in the properties alike.
    EXPECT_TRUE(view.summaryBar()->isVisible());
    // Compared as a whole list, so the order of the pairs and the absence of further ones are
    // checked too.
    EXPECT_EQ(view.summaryBar()->facts(), (Facts{{QStringLiteral("引擎"), QStringLiteral("PostgreSQL")},
                                                 {QStringLiteral("行"), QStringLiteral("—")},
                                                 {QStringLiteral("大小"), meta.sizeLabel()},
                                                 {QStringLiteral("列"), QStringLiteral("3")},
                                                 {QStringLiteral("PK"), QStringLiteral("1")}}));
    EXPECT_NE(meta.sizeLabel(), QStringLiteral("—"));

    // A tap on the strip opens the properties.
    clickDbAt(view.summaryBar(), QPoint(view.summaryBar()->width() - 8, view.summaryBar()->height() / 2));
    EXPECT_EQ(view.tab(), WorkTab::props);
    EXPECT_TRUE(view.chromeBar()->tabChip(WorkTab::props)->isSelected());
    PropsPane* props = view.propsPane();
    EXPECT_TRUE(props->isVisible());
    // value() looks a line up by its label and would not notice an extra line or a wrong order;
    // the labels gathered below are compared as a list for that.
    const Facts expected{{QStringLiteral("名称"), schema + QStringLiteral(".orders")},
                         {QStringLiteral("类型"), meta.tableType.value_or(QString())},
                         {QStringLiteral("引擎"), QStringLiteral("PostgreSQL")},
                         {QStringLiteral("排序规则"), QStringLiteral("—")},
                         {QStringLiteral("行数"), QStringLiteral("—")},
                         {QStringLiteral("大小"), meta.sizeLabel()},
                         {QStringLiteral("字段"), QStringLiteral("3")},
                         {QStringLiteral("主键"), QStringLiteral("1")},
                         {QStringLiteral("可空"), QStringLiteral("1")},
                         {QStringLiteral("创建"), QStringLiteral("—")},
                         {QStringLiteral("更新"), QStringLiteral("—")},
                         {QStringLiteral("注释"), QStringLiteral("orders of the shop")}};
    QStringList labels;
    for (const auto& [label, value] : expected) {
        labels.append(label);
        EXPECT_EQ(props->value(label), value) << label.toStdString();
    }
    EXPECT_EQ(props->labels(), labels);
    // The expected type was taken from the metadata itself, with an empty text standing in for a
    // missing one, so an empty value on both sides would have passed unnoticed.
    EXPECT_FALSE(meta.tableType.value_or(QString()).isEmpty());
    // The DDL is the adapter's CREATE text.
    const QString created = await(shared->createTableSql(schema, QStringLiteral("orders")));
    EXPECT_TRUE(created.startsWith(QStringLiteral("CREATE TABLE"))) << created.toStdString();
    EXPECT_EQ(props->ddlBox()->toPlainText(), created);
    EXPECT_NE(props->copyButton(), nullptr);

    // The structure: the key column amber and bold, an empty key and a missing default as "—".
    clickDb(view.chromeBar()->tabChip(WorkTab::structure));
    EXPECT_TRUE(view.structurePane()->isVisible());
    // The heading and one line for each of the three columns.
    ASSERT_EQ(view.structurePane()->lineCount(), 4);
    EXPECT_EQ(structureText(1, 0), QStringLiteral("id"));
    EXPECT_EQ(structureText(1, 1), QStringLiteral("integer"));
    EXPECT_EQ(structureText(1, 2), QStringLiteral("NO"));
    EXPECT_EQ(structureText(1, 3), QStringLiteral("PRI"));
    // A serial column takes its default from a sequence whose name contains the schema, so just
    // the start of the text is compared.
    EXPECT_TRUE(structureText(1, 4).startsWith(QStringLiteral("nextval("))) << structureText(1, 4).toStdString();
    EXPECT_TRUE(view.structurePane()->cell(1, 0)->font().bold());
    // A default of 0 must read as "0" and not fall under the dash for a missing default.
    EXPECT_EQ(structureText(2, 4), QStringLiteral("0"));
    EXPECT_EQ(structureText(3, 0), QStringLiteral("note"));
    EXPECT_EQ(structureText(3, 2), QStringLiteral("YES"));
    EXPECT_EQ(structureText(3, 3), QStringLiteral("—"));
    EXPECT_EQ(structureText(3, 4), QStringLiteral("—"));

    // After ANALYZE the estimate shows once the table is opened again.
    admin->exec(QStringLiteral("ANALYZE %1").arg(q(QStringLiteral("orders"))));
    open(QStringLiteral("orders"));
    // ANALYZE reads a table this small in full, so the estimate is the exact 250.
    EXPECT_EQ(view.summaryBar()->facts().value(1), (std::pair{QStringLiteral("行"), QStringLiteral("250")}));
    view.setTab(WorkTab::props);
    // The pane is the one fetched before the table was opened again, so it has to be updated in
    // place and not replaced.
    EXPECT_EQ(props->value(QStringLiteral("行数")), QStringLiteral("250"));

    // A table without key: no "PK" pair, "主键" 0, no comment line.
    open(QStringLiteral("log"));
    // Engine, rows, size and columns remain; the pair for the key is left out instead of showing
    // 0.
    EXPECT_EQ(view.summaryBar()->facts().size(), 4);
    EXPECT_EQ(view.summaryBar()->facts().last().first, QStringLiteral("列"));
    view.setTab(WorkTab::props);
    EXPECT_EQ(props->value(QStringLiteral("主键")), QStringLiteral("0"));
    // Neither column of log is NOT NULL, so both count.
    EXPECT_EQ(props->value(QStringLiteral("可空")), QStringLiteral("2"));
    EXPECT_FALSE(props->labels().contains(QStringLiteral("注释")));
}

TEST_F(TableViewsPgTest, WhileAHeldTableOpensTheStripGoesAndTheStructureKeepsTheLastColumns) {
    // Opens log first, so there are earlier columns for the structure tab to keep.
    showAndOpen(QStringLiteral("log"));
    DatabaseSessionView& view = *rig->view;
    // A copy, because view.columns() changes once the next table's columns arrive.
    const QList<DbColumnMeta> before = view.columns();
    ASSERT_TRUE(view.summaryBar()->isVisible());

    // ACCESS EXCLUSIVE conflicts with every other lock on the table, even that of a plain read,
    // and lasts as long as the holder's transaction stays open.
    holder = std::make_unique<BarePg>(server);
    holder->exec(QStringLiteral("BEGIN; LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(q(QStringLiteral("orders"))));
    ASSERT_TRUE(clickBrowserRow(view, QStringLiteral("orders"), schema));
    // At once: the metadata is gone, the columns are still the last table's.
    EXPECT_FALSE(view.summaryBar()->isVisible());
    view.setTab(WorkTab::props);
    EXPECT_EQ(view.propsPane()->placeholderText(), QStringLiteral("选择表"));
    view.setTab(WorkTab::structure);
    EXPECT_EQ(view.structurePane()->placeholderText(), QString());
    EXPECT_EQ(structureText(1, 0), before.first().name);
    EXPECT_EQ(view.structurePane()->lineCount(), before.size() + 1);

    // The size of the held table waits for its lock: the new columns came, the metadata has not.
    ASSERT_TRUE(waitUntil(
        [&] {
            // The holder's own lock is granted and does not count, so a number above 0 means that
            // another session is now waiting for the table.
            return admin
                       ->value(QStringLiteral("SELECT count(*) FROM pg_locks WHERE relation = $1::regclass AND "
                                              "NOT granted"),
                               {q(QStringLiteral("orders"))})
                       .toInt() > 0;
        },
        60000));
    // Lets replies that have already arrived reach the view, so the checks below see its state
    // while the last request hangs.
    drainEvents();
    EXPECT_TRUE(view.isBusy());
    EXPECT_FALSE(view.summaryBar()->isVisible());
    view.setTab(WorkTab::props);
    EXPECT_EQ(view.propsPane()->placeholderText(), QStringLiteral("选择表"));
    view.setTab(WorkTab::structure);
    EXPECT_EQ(structureText(1, 0), view.columns().first().name);

    // Nothing is clicked again: the opening that was waiting on the lock has to finish by itself
    // and fill in the metadata.
    releaseHeld();
    ASSERT_TRUE(waitDbIdle(view));
    EXPECT_FALSE(view.error().has_value());
    EXPECT_TRUE(view.summaryBar()->isVisible());
    // The first column of orders is id and that of log is line, so this tells the new table from
    // the old.
    EXPECT_EQ(structureText(1, 0), QStringLiteral("id"));
    clickDbAt(view.summaryBar(), QPoint(20, view.summaryBar()->height() / 2));
    EXPECT_EQ(view.tab(), WorkTab::props);
    EXPECT_EQ(view.propsPane()->value(QStringLiteral("名称")), schema + QStringLiteral(".orders"));
}

TEST_F(TableViewsPgTest, AWideTableWithLongTypesIsGrabbedInEveryAppearance) {
    // Types with long names, and every third column with a default that fits its type.
    const QList<std::pair<QString, QString>> types{
        {QStringLiteral("character varying(255)"), QStringLiteral("'-'")},
        {QStringLiteral("timestamp with time zone"), QStringLiteral("now()")},
        {QStringLiteral("numeric(20,6)"), QStringLiteral("0")},
        {QStringLiteral("double precision"), QStringLiteral("1.5")}};
    // The key column and the 299 from the loop make the 300 columns checked below.
    QStringList columns{QStringLiteral("id bigserial PRIMARY KEY")};
    for (int i = 1; i < 300; ++i) {
        // The types repeat every 4 columns and the defaults every 3, so each type gets its default
        // in turn: column 3 takes double precision, 6 numeric, 9 timestamp and 12 varchar.
        const auto& [type, fallback] = types[i % types.size()];
        QString c = QStringLiteral("attribute_with_a_rather_long_name_%1 %2").arg(i).arg(type);
        if (i % 3 == 0) c += QStringLiteral(" NOT NULL DEFAULT ") + fallback;
        columns.append(c);
    }
    admin->exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(q(QStringLiteral("wide")), columns.join(u',')));
    showAndOpen(QStringLiteral("wide"), QSize(960, 640));
    DatabaseSessionView& view = *rig->view;
    ASSERT_EQ(view.columns().size(), 300);
    // Both the metadata and the CREATE text in it may be missing, so they are tested before the
    // next line reads through them.
    ASSERT_TRUE(view.tableMeta() && view.tableMeta()->createSql);
    // At least one line break per column, so the text is far too long for the box and its height
    // must stop at the pane's maximum.
    EXPECT_GE(view.tableMeta()->createSql->count(u'\n'), 300);

    view.setTab(WorkTab::structure);
    drainEvents();
    rig->grabAll(QStringLiteral("db_table_structure"));
    view.setTab(WorkTab::props);
    drainEvents();
    // Without the limit the box would grow with the 300 lines of the text.
    EXPECT_EQ(view.propsPane()->ddlBox()->height(), PropsPane::kMaxDdlHeight);
    rig->grabAll(QStringLiteral("db_table_props"));

    // The workspace 700 wide with the browser beside it; the strip alone where it has to wrap.
    TableSummaryBar* strip = view.summaryBar();
    // The strip has to fill its slot, so that its current height is the one-line height the next
    // checks compare with.
    EXPECT_EQ(strip->width(), view.stripSlot()->width());
    const int oneLine = strip->height();
    EXPECT_EQ(strip->heightForWidth(700), oneLine);
    // heightForWidth answers for a width without resizing the strip, so wrapping at 200 is checked
    // before the view itself is made narrow.
    EXPECT_GT(strip->heightForWidth(200), oneLine);
    view.resize(460, 640);
    drainEvents();
    rig->grabAll(QStringLiteral("db_table_strip_narrow"));
}

}  // namespace
}  // namespace virel::test
