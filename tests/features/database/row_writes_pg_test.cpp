// Row insert, edit and delete on a real PostgreSQL adapter, by real events: what the server ran (read from its
// pg_stat_statements), what the table then holds, and the failures: a write that reaches no row, a table
// without a key, read-only mode. Grabbed to PNG with the editor and the delete question open.

#include "app/features/database/db_chrome_bar.h"
#include "tests/data/adapters/postgres/support/pg_test_env.h"
#include "tests/features/database/data_tab_support.h"
#include "tests/features/database/database_screen_support.h"
#include "tests/features/database/row_write_support.h"
#include "tests/support/require_env.h"
#include "virel_design/src/controls/category_chip.h"
#include "virel_design/src/controls/virel_label.h"

#include <gtest/gtest.h>

namespace virel::test {
namespace {

// Drives the database screen with mouse and key events on a PostgreSQL schema and checks a write
// from three sides: what the screen shows, what the table holds and which statements the server
// recorded. SetUp fills the tables, gives the screen its adapter and selects the schema; a test
// then opens a table, sets the read-only mode and acts on rows. The admin connection plays the
// other session and reads the stored values, while stats reads the statement records. The screen
// works through the event loop, so a check has to come after the wait for the step before it.
class RowWritesPgTest : public PostgresAdapterTest {
  protected:
    void SetUp() override {
        PostgresAdapterTest::SetUp();
        const QString columns =
            QStringLiteral("name varchar(20), note varchar(20) NOT NULL DEFAULT '', big text, bin bytea");
        // t takes its id from a sequence default. ti is GENERATED ALWAYS, where the server refuses
        // an insert that gives an id of its own. t gets the rows r1 to r6, of which the first
        // alone has a long text (9000 characters) and long bytes (10000); ti stays empty.
        admin->exec(QStringLiteral("CREATE TABLE %1 (id serial PRIMARY KEY, %3);"
                                   "CREATE TABLE %2 (id int GENERATED ALWAYS AS IDENTITY PRIMARY KEY, %3);"
                                   "INSERT INTO %1 (name, big, bin) SELECT 'r' || g, CASE WHEN g = 1 THEN "
                                   "repeat('x', 9000) END, CASE WHEN g = 1 THEN decode(repeat('ab', 10000), 'hex') "
                                   "END FROM generate_series(1, 6) g;")
                        .arg(q(QStringLiteral("t")), q(QStringLiteral("ti")), columns));
        // The two keys of tz lie one microsecond apart, and those of num differ in the tenth
        // decimal. A key cut to milliseconds, or passed through a double, would equal neither
        // stored value, so the write would reach no row.
        admin->exec(QStringLiteral("CREATE TABLE %1 (x int, v text); INSERT INTO %1 VALUES (1, 'a');"
                                   "CREATE TABLE %2 (at timestamptz(6) PRIMARY KEY, v text);"
                                   "INSERT INTO %2 VALUES ('2024-05-01 10:00:00.123456+00', 'a'), "
                                   "('2024-05-01 10:00:00.123457+00', 'b');"
                                   "CREATE TABLE %3 (n numeric(30,10) PRIMARY KEY, v text);"
                                   "INSERT INTO %3 VALUES (12345678901234567890.0000000001, 'a'), "
                                   "(12345678901234567890.0000000002, 'b');")
                        .arg(q(QStringLiteral("nokey")), q(QStringLiteral("tz")), q(QStringLiteral("num"))));
        // The screen and the test hold the same adapter, which is what lets fence queue behind the
        // screen's own statements.
        shared = std::shared_ptr<PostgresAdapter>(connectedAdapter());
        // pg_stat_statements covers the whole server but can be read just where its extension is
        // installed, so this connection goes to the database named by the variable.
        stats = std::make_unique<BarePg>(server, requireEnv("VIREL_TEST_PG_EXTENSIONS_DB"));
        rig = std::make_unique<DatabaseScreenRig>(SessionKind::postgres, shared);
        rig->show(QSize(1280, 720));
        // The schema's row has to be in the browser before it can be clicked, and the work the
        // click starts has to end before a test begins.
        ASSERT_TRUE(waitDbIdle(*rig->view));
        ASSERT_TRUE(clickBrowserRow(*rig->view, schema));
        ASSERT_TRUE(waitDbIdle(*rig->view));
    }
    void TearDown() override {
        // The screen goes first, so that it is no longer at work when the base class tears down
        // its part.
        rig.reset();
        PostgresAdapterTest::TearDown();
    }

    DatabaseSessionView& view() { return *rig->view; }
    DataToolbar& bar() { return dataToolbar(view()); }
    void open(const QString& table) {
        ASSERT_TRUE(clickBrowserRow(view(), table, schema));
        // The total arrives after the rows. Tests read it right after open, so it is waited for
        // here.
        ASSERT_TRUE(waitForTotal(view()));
        ASSERT_FALSE(view().error().has_value()) << view().error()->toStdString();
    }
    void setReadOnly(bool readOnly) {
        // The chip toggles, so a click when the mode is already right would turn it wrong.
        if (view().isReadOnly() != readOnly) clickDb(view().chromeBar()->readOnlyChip());
        ASSERT_EQ(view().isReadOnly(), readOnly);
    }
    // Takes the text of the row's first cell, which is the id in t. The row is checked before the
    // click because -1 has no cell to click on.
    void selectRow(const QString& first) {
        const int row = gridRowWith(view(), first);
        ASSERT_GE(row, 0) << first.toStdString();
        clickGridRow(view(), row);
        ASSERT_EQ(view().selectedRow(), row);
    }
    // Everything the screen sent before this has ended: the adapter runs its statements in order.
    void fence() { await(shared->query(QStringLiteral("SELECT 1"), std::nullopt, 1)); }
    // The statements of this kind the screen ran on the test's schema (it quotes the name, the test's own
    // statements do not), as pg_stat_statements keeps them.
    QStringList statements(const QString& start) {
        // The server keeps one entry for statements that differ only in their constants. One text
        // in this list therefore means one form of statement, however often it ran; calls gives
        // the number of runs.
        QStringList texts;
        for (const QStringList& row :
             stats->rows(QStringLiteral("SELECT query FROM pg_stat_statements WHERE query LIKE $1 AND query LIKE $2 "
                                        "ORDER BY query"),
                         {start + u'%', QStringLiteral("%\"") + schema + QStringLiteral("\"%")}))
            texts.append(row.value(0));
        return texts;
    }
    // Adds up the runs of the matching entries, with 0 when there is none. Taken before and after
    // a step, an equal number shows that the step sent nothing of this kind.
    qint64 calls(const QString& start) {
        return stats
            ->value(QStringLiteral("SELECT coalesce(sum(calls), 0) FROM pg_stat_statements WHERE query LIKE $1 "
                                   "AND query LIKE $2"),
                    {start + u'%', QStringLiteral("%\"") + schema + QStringLiteral("\"%")})
            .toLongLong();
    }
    // Puts the schema in place of %1 and asks over the admin connection, so the answer does not
    // depend on what the screen shows.
    QString value(const QString& sql) { return admin->value(sql.arg(schema)); }

    std::shared_ptr<PostgresAdapter> shared;
    std::unique_ptr<BarePg> stats;
    std::unique_ptr<DatabaseScreenRig> rig;
};

TEST_F(RowWritesPgTest, AnInsertLeavesOutTheKeysAndDefaultsTheServerFillsIn) {
    for (const QString table : {QStringLiteral("t"), QStringLiteral("ti")}) {
        SCOPED_TRACE(table.toStdString());
        open(table);
        setReadOnly(false);
        const qint64 before = *view().page()->total;
        clickButton(bar().insertButton());
        RowEditorDialog* editor = shownDialog<RowEditorDialog>(&view());
        ASSERT_TRUE(editor);
        // id, name, note, big and bin.
        ASSERT_EQ(editor->fields().size(), 5);
        QStringList labels;
        for (design::VirelLabel* l : editor->findChildren<design::VirelLabel*>()) labels.append(l->text());
        EXPECT_TRUE(labels.contains(QStringLiteral("id (PK)")));
        EXPECT_TRUE(labels.contains(QStringLiteral("character varying")));
        EXPECT_TRUE(labels.contains(QStringLiteral("空字符串将写入空值（NULL）。自动增量主键可留空。")));
        if (table == QStringLiteral("t")) grabScreenWithDialog(rig->theme, &view(), editor, "db_row_insert_pg");
        // Only name is typed. id and note stay empty and are left to the server's numbering and
        // default.
        typeInto(editorField(editor, QStringLiteral("name")), QStringLiteral("a"));
        ASSERT_TRUE(answerAndSettle(view(), editor->saveButton()));
        EXPECT_FALSE(view().error().has_value()) << view().error()->toStdString();
        EXPECT_EQ(view().page()->offset, 0);
        // This total is counted again after the write: 7 for t, 1 for ti.
        EXPECT_EQ(view().page()->total, before + 1);
        // The server's next key: 7 after the six rows, 1 in the empty table.
        EXPECT_EQ(value(QStringLiteral("SELECT string_agg(id::text, ',') FROM %1.") + table +
                        QStringLiteral(" WHERE name = 'a' AND note = ''")),
                  table == QStringLiteral("t") ? QStringLiteral("7") : QStringLiteral("1"));
    }
    const QStringList inserts = statements(QStringLiteral("INSERT INTO"));
    // The table's name is part of the statement, so two tables give two entries. Naming id would
    // fail on ti, and sending an empty note as NULL would break its NOT NULL.
    ASSERT_EQ(inserts.size(), 2) << inserts.join(u'\n').toStdString();
    for (const QString& sql : inserts) {
        EXPECT_TRUE(sql.contains(QStringLiteral("\"name\""))) << sql.toStdString();
        EXPECT_FALSE(sql.contains(QStringLiteral("\"id\""))) << sql.toStdString();
        EXPECT_FALSE(sql.contains(QStringLiteral("\"note\""))) << sql.toStdString();
    }
}

TEST_F(RowWritesPgTest, AnEditWritesOnlyTheFieldsTheUserChanged) {
    open(QStringLiteral("t"));
    setReadOnly(false);
    // Row 1 has the long values. Equal sums before and after show that neither the cut text nor
    // the shown form of the bytes was stored over them.
    const QString sums = QStringLiteral("SELECT md5(big) || md5(bin) FROM %1.t WHERE id = 1");
    const QString stored = value(sums);
    selectRow(QStringLiteral("1"));
    clickButton(bar().editButton());
    RowEditorDialog* editor = shownDialog<RowEditorDialog>(&view());
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editorField(editor, QStringLiteral("id"))->isEnabled());
    EXPECT_FALSE(editorField(editor, QStringLiteral("big"))->isEnabled()) << "a capped text is no value to write";
    EXPECT_FALSE(editorField(editor, QStringLiteral("bin"))->isEnabled());
    EXPECT_TRUE(editorField(editor, QStringLiteral("big"))->text().endsWith(QStringLiteral("…<截断 9000 字符>")));
    // note holds an empty string, which looks just like NULL in the field. It must count as
    // unchanged, since NULL is not allowed there.
    EXPECT_EQ(editorField(editor, QStringLiteral("note"))->text(), QString());
    grabScreenWithDialog(rig->theme, &view(), editor, "db_row_edit_pg");
    typeInto(editorField(editor, QStringLiteral("name")), QStringLiteral("b"));
    ASSERT_TRUE(answerAndSettle(view(), editor->saveButton()));
    EXPECT_FALSE(view().error().has_value()) << view().error()->toStdString();
    // Joining with a NULL gives NULL, so "b|" also shows that note is still an empty string.
    EXPECT_EQ(value(QStringLiteral("SELECT name || '|' || note FROM %1.t WHERE id = 1")), QStringLiteral("b|"));
    EXPECT_EQ(value(sums), stored);
    const QStringList updates = statements(QStringLiteral("UPDATE"));
    ASSERT_EQ(updates.size(), 1) << updates.join(u'\n').toStdString();
    // WHERE follows directly after name, so no second column was set.
    EXPECT_TRUE(updates[0].contains(QStringLiteral(" SET \"name\" = $1 WHERE"))) << updates[0].toStdString();
    // The write leaves no row selected, which is why the steps below select their row again.
    EXPECT_FALSE(view().selectedRow().has_value());
    EXPECT_FALSE(bar().editButton()->isEnabled());

    // "保存" with nothing changed sends nothing.
    const qint64 sent = calls(QStringLiteral("UPDATE"));
    selectRow(QStringLiteral("1"));
    clickButton(bar().editButton());
    editor = shownDialog<RowEditorDialog>(&view());
    ASSERT_TRUE(editor);
    // answerAndSettle does not fit here: it waits for a new operation, and an edit without changes
    // starts none. The dialog's end, the drained events and the fence take its place, so that an
    // UPDATE sent after all would be in the count.
    clickButton(editor->saveButton());
    ASSERT_TRUE(dialogGone(&view()));
    drainEvents();
    EXPECT_FALSE(view().isBusy());
    fence();
    EXPECT_EQ(calls(QStringLiteral("UPDATE")), sent);

    // Another session changed a field after the load: an edit of another field keeps it.
    admin->exec(QStringLiteral("UPDATE %1.t SET note = 'other' WHERE id = 2").arg(schema));
    selectRow(QStringLiteral("2"));
    // A double click is the other way into the editor, with no button pressed.
    doubleClickGridRow(view(), gridRowWith(view(), QStringLiteral("2")));
    editor = shownDialog<RowEditorDialog>(&view());
    ASSERT_TRUE(editor);
    typeInto(editorField(editor, QStringLiteral("name")), QStringLiteral("c"));
    ASSERT_TRUE(answerAndSettle(view(), editor->saveButton()));
    // The page was loaded before the other session's write, so the editor held an empty note.
    // Sending all fields would have put that over 'other'.
    EXPECT_EQ(value(QStringLiteral("SELECT name || '|' || note FROM %1.t WHERE id = 2")), QStringLiteral("c|other"));

    // Another session deleted the row: neither the edit nor the delete reaches it, and both say so.
    admin->exec(QStringLiteral("DELETE FROM %1.t WHERE id = 3").arg(schema));
    // The page still shows row 3, because it was loaded before the row was deleted.
    selectRow(QStringLiteral("3"));
    clickButton(bar().editButton());
    editor = shownDialog<RowEditorDialog>(&view());
    ASSERT_TRUE(editor);
    typeInto(editorField(editor, QStringLiteral("name")), QStringLiteral("z"));
    ASSERT_TRUE(answerAndSettle(view(), editor->saveButton()));
    EXPECT_EQ(view().error(), QStringLiteral("更新失败：Bad state: 0 行受影响"));
    // Row 3 is still on the page after the failed edit, so the delete can be tried on the same
    // row.
    selectRow(QStringLiteral("3"));
    clickButton(bar().deleteButton());
    auto* question = shownDialog<design::QuestionDialog>(&view());
    ASSERT_TRUE(question);
    // The error of the edit is still showing. The wait ends on an error that differs from it,
    // which the delete's own text does.
    ASSERT_TRUE(answerAndSettle(view(), question->confirmButton()));
    EXPECT_EQ(view().error(), QStringLiteral("删除失败：Bad state: 0 行受影响"));
}

TEST_F(RowWritesPgTest, ADeleteAsksWithTheKeyAndOnlyAYesDeletes) {
    open(QStringLiteral("t"));
    setReadOnly(false);
    // Selects row 5 again each time and returns the question, or null when none opens.
    const auto ask = [&]() -> design::QuestionDialog* {
        selectRow(QStringLiteral("5"));
        clickButton(bar().deleteButton());
        return shownDialog<design::QuestionDialog>(&view());
    };
    design::QuestionDialog* question = ask();
    ASSERT_TRUE(question);
    auto* text = question->findChild<design::VirelLabel*>(QStringLiteral("rowDeleteText"));
    ASSERT_TRUE(text);
    // The key is written in the form RowKey::text gives, so the user sees which row will go.
    EXPECT_EQ(text->text(), QStringLiteral("按主键删除一行：\n{id: 5}"));
    EXPECT_EQ(question->confirmButton()->text(), QStringLiteral("删除"));
    grabScreenWithDialog(rig->theme, &view(), question, "db_row_delete_pg");
    // Counted once before both ways of saying no, the cancel button and a click beside the dialog,
    // so together they must add no DELETE.
    const qint64 sent = calls(QStringLiteral("DELETE"));
    clickButton(question->cancelButton());
    ASSERT_TRUE(dialogGone(&view()));
    ASSERT_TRUE(ask());
    clickBesideDialog(&view());
    ASSERT_TRUE(dialogGone(&view()));
    drainEvents();
    EXPECT_FALSE(view().isBusy());
    // Without this, a DELETE still on its way could be missed by the count below.
    fence();
    EXPECT_EQ(calls(QStringLiteral("DELETE")), sent);
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM %1.t")), QStringLiteral("6"));

    question = ask();
    ASSERT_TRUE(question);
    ASSERT_TRUE(answerAndSettle(view(), question->confirmButton()));
    EXPECT_FALSE(view().error().has_value()) << view().error()->toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT string_agg(id::text, ',' ORDER BY id) FROM %1.t")),
              QStringLiteral("1,2,3,4,6"));
    EXPECT_EQ(view().page()->total, 5);
    // The deleted row has left the page too, and with no row selected the delete button is off.
    EXPECT_EQ(gridRowWith(view(), QStringLiteral("5")), -1);
    EXPECT_FALSE(bar().deleteButton()->isEnabled());
}

TEST_F(RowWritesPgTest, WithoutAKeyInReadOnlyModeAndUnderThePageFilter) {
    open(QStringLiteral("nokey"));
    setReadOnly(false);
    selectRow(QStringLiteral("1"));
    // The button works without a key: the click gives the reason as an error and opens no dialog.
    clickButton(bar().editButton());
    EXPECT_EQ(view().error(), QStringLiteral("无主键，请用 SQL 编辑"));
    clickButton(bar().deleteButton());
    EXPECT_EQ(view().error(), QStringLiteral("无主键，请用 SQL 删除"));
    EXPECT_FALSE(showsDialog(&view()));

    // open also checks that no error is showing, so the message about the missing key has to be
    // gone once another table is open.
    open(QStringLiteral("t"));
    setReadOnly(true);
    EXPECT_FALSE(bar().insertButton()->isEnabled());
    doubleClickGridRow(view(), 1);
    EXPECT_EQ(view().selectedRow(), 1);
    EXPECT_FALSE(bar().editButton()->isEnabled());
    EXPECT_FALSE(bar().deleteButton()->isEnabled());
    drainEvents();
    EXPECT_FALSE(showsDialog(&view())) << "a double click only selects";
    // The insert button is off in this mode, so the method is called directly: it has to refuse by
    // itself as well.
    view().insertRow();
    EXPECT_EQ(view().error(), QStringLiteral("只读模式"));
    EXPECT_FALSE(showsDialog(&view()));

    // The page filter keeps one row: the highlighted row is the one written.
    setReadOnly(false);
    // Only the row with id 4 holds r4, so it becomes row 0 of the grid. If 0 were looked up in the
    // unfiltered page, another row could be written; the check for id 4 at the end rules that out.
    QTest::keyClicks(bar().pageFilterField(), QStringLiteral("r4"));
    ASSERT_EQ(view().dataTab()->grid()->rows().size(), 1);
    clickGridRow(view(), 0);
    clickButton(bar().editButton());
    RowEditorDialog* editor = shownDialog<RowEditorDialog>(&view());
    ASSERT_TRUE(editor);
    typeInto(editorField(editor, QStringLiteral("name")), QStringLiteral("r4x"));
    ASSERT_TRUE(answerAndSettle(view(), editor->saveButton()));
    EXPECT_EQ(value(QStringLiteral("SELECT string_agg(id::text, ',') FROM %1.t WHERE name = 'r4x'")),
              QStringLiteral("4"));
}

TEST_F(RowWritesPgTest, KeysOfFineTimesAndLongNumbersFindTheirRows) {
    for (const QString table : {QStringLiteral("tz"), QStringLiteral("num")}) {
        SCOPED_TRACE(table.toStdString());
        open(table);
        setReadOnly(false);
        // The row is found by v in column 1, so the test does not depend on how the grid writes
        // the key.
        clickGridRow(view(), gridRowWith(view(), QStringLiteral("a"), 1));
        clickButton(bar().editButton());
        RowEditorDialog* editor = shownDialog<RowEditorDialog>(&view());
        ASSERT_TRUE(editor);
        typeInto(editorField(editor, QStringLiteral("v")), QStringLiteral("a2"));
        ASSERT_TRUE(answerAndSettle(view(), editor->saveButton()));
        EXPECT_FALSE(view().error().has_value()) << view().error()->toStdString();
        // The neighbour, whose key differs in the last digit alone, keeps its b: the key matched
        // exactly one row.
        EXPECT_EQ(value(QStringLiteral("SELECT string_agg(v, ',' ORDER BY v) FROM %1.") + table),
                  QStringLiteral("a2,b"));

        // The edit reloaded the page, so the second row is looked up again. Its delete must leave
        // a2 in place.
        clickGridRow(view(), gridRowWith(view(), QStringLiteral("b"), 1));
        clickButton(bar().deleteButton());
        auto* question = shownDialog<design::QuestionDialog>(&view());
        ASSERT_TRUE(question);
        ASSERT_TRUE(answerAndSettle(view(), question->confirmButton()));
        EXPECT_FALSE(view().error().has_value()) << view().error()->toStdString();
        EXPECT_EQ(value(QStringLiteral("SELECT string_agg(v, ',') FROM %1.") + table), QStringLiteral("a2"));
    }
}

}  // namespace
}  // namespace virel::test
