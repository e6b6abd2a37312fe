// Row insert, edit and delete on a real MariaDB adapter, by real events: what the screen's connection sent (read
// from the server's general log), what the table then holds, an edit that writes the value the row already
// holds, and a key of fine date-times.

#include "app/features/database/db_chrome_bar.h"
#include "tests/data/adapters/mysql/support/mysql_test_env.h"
#include "tests/features/database/data_tab_support.h"
#include "tests/features/database/database_screen_support.h"
#include "tests/features/database/row_write_support.h"
#include "virel_design/src/controls/category_chip.h"

#include <gtest/gtest.h>

namespace virel::test {
namespace {

class RowWritesMysqlTest : public MysqlAdapterTest {
  protected:
    void SetUp() override {
        MysqlAdapterTest::SetUp();
        admin(
            QStringLiteral("CREATE TABLE t (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(20), note VARCHAR(20) "
                           "NOT NULL DEFAULT '', big LONGTEXT, bin LONGBLOB)"));
        admin(
            QStringLiteral("INSERT INTO t (name, big, bin) VALUES ('r1', REPEAT('x', 9000), REPEAT('y', 10000)), "
                           "('r2', NULL, NULL), ('r3', NULL, NULL)"));
        admin(QStringLiteral("CREATE TABLE tz (at DATETIME(6) PRIMARY KEY, v VARCHAR(10))"));
        admin(QStringLiteral(
            "INSERT INTO tz VALUES ('2024-05-01 10:00:00.123456', 'a'), ('2024-05-01 10:00:00.123457', 'b')"));
        shared = std::shared_ptr<MysqlAdapter>(connectAdapter());
        thread = connectionId(*shared);
        rig = std::make_unique<DatabaseScreenRig>(SessionKind::mysql, shared);
        rig->show(QSize(1280, 720));
        ASSERT_TRUE(waitDbIdle(*rig->view));
        ASSERT_TRUE(clickBrowserRow(*rig->view, database));
        ASSERT_TRUE(waitDbIdle(*rig->view));
    }
    void TearDown() override {
        rig.reset();
        MysqlAdapterTest::TearDown();
    }

    DatabaseSessionView& view() { return *rig->view; }
    DataToolbar& bar() { return dataToolbar(view()); }
    void open(const QString& table) {
        ASSERT_TRUE(clickBrowserRow(view(), table, database));
        ASSERT_TRUE(waitForTotal(view()));
        ASSERT_FALSE(view().error().has_value()) << view().error()->toStdString();
        if (view().isReadOnly()) clickDb(view().chromeBar()->readOnlyChip());
        ASSERT_FALSE(view().isReadOnly());
    }
    // The general log is the server's own, shared by the suites that run beside this one: a suite switches it on
    // and none switches it off, since another suite's "off" in the middle of this test would leave its statements
    // out of the log. What this test reads of it is its own connection's.
    void startLog() {
        admin(QStringLiteral("SET GLOBAL log_output = 'TABLE'"));
        admin(QStringLiteral("SET GLOBAL general_log = 1"));
    }
    // The statements of this kind the screen's connection ran, as the general log has them (a prepared statement
    // once, as executed with its values).
    QStringList sent(const QString& start) {
        const VirelQueryResult r =
            admin(QStringLiteral("SELECT CONVERT(argument USING utf8mb4) FROM mysql.general_log "
                                 "WHERE thread_id = %1 AND command_type IN ('Query', 'Execute') AND argument "
                                 "LIKE '%2%' ORDER BY event_time")
                      .arg(thread)
                      .arg(start));
        QStringList out;
        for (const QStringList& row : rowTexts(r.rows)) out.append(row.value(0));
        return out;
    }
    void edit(int row, const QString& column, const QString& text) {
        clickGridRow(view(), row);
        clickButton(bar().editButton());
        RowEditorDialog* editor = shownDialog<RowEditorDialog>(&view());
        ASSERT_TRUE(editor);
        typeInto(editorField(editor, column), text);
        ASSERT_TRUE(answerAndSettle(view(), editor->saveButton()));
    }

    qint64 thread = 0;
    std::shared_ptr<MysqlAdapter> shared;
    std::unique_ptr<DatabaseScreenRig> rig;
};

TEST_F(RowWritesMysqlTest, WritesSendOnlyWhatTheUserGaveAndChanged) {
    open(QStringLiteral("t"));
    startLog();
    clickButton(bar().insertButton());
    RowEditorDialog* editor = shownDialog<RowEditorDialog>(&view());
    ASSERT_TRUE(editor);
    typeInto(editorField(editor, QStringLiteral("name")), QStringLiteral("a"));
    ASSERT_TRUE(answerAndSettle(view(), editor->saveButton()));
    EXPECT_FALSE(view().error().has_value()) << view().error()->toStdString();
    EXPECT_EQ(adminValue(QStringLiteral("SELECT GROUP_CONCAT(id) FROM t WHERE name = 'a' AND note = ''")),
              QStringLiteral("4"));
    EXPECT_EQ(view().page()->total, 4);

    const QString sums = QStringLiteral("SELECT CONCAT(MD5(big), MD5(bin)) FROM t WHERE id = 1");
    const QString stored = adminValue(sums);
    const int first = gridRowWith(view(), QStringLiteral("1"));
    clickGridRow(view(), first);
    clickButton(bar().editButton());
    editor = shownDialog<RowEditorDialog>(&view());
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editorField(editor, QStringLiteral("big"))->isEnabled());
    EXPECT_FALSE(editorField(editor, QStringLiteral("bin"))->isEnabled());
    typeInto(editorField(editor, QStringLiteral("name")), QStringLiteral("b"));
    ASSERT_TRUE(answerAndSettle(view(), editor->saveButton()));
    EXPECT_FALSE(view().error().has_value()) << view().error()->toStdString();
    EXPECT_EQ(adminValue(QStringLiteral("SELECT CONCAT(name, '|', note) FROM t WHERE id = 1")), QStringLiteral("b|"));
    EXPECT_EQ(adminValue(sums), stored);

    const QStringList inserts = sent(QStringLiteral("INSERT"));
    ASSERT_EQ(inserts.size(), 1) << inserts.join(u'\n').toStdString();
    EXPECT_TRUE(inserts[0].contains(QStringLiteral("(`name`)"))) << inserts[0].toStdString();
    const QStringList updates = sent(QStringLiteral("UPDATE"));
    ASSERT_EQ(updates.size(), 1) << updates.join(u'\n').toStdString();
    EXPECT_TRUE(updates[0].contains(QStringLiteral(" SET `name` = ")) && !updates[0].contains(QStringLiteral("`note`")))
        << updates[0].toStdString();

    // Another session already wrote the value the user now gives: the row still matches, which is no failure.
    admin(QStringLiteral("UPDATE t SET name = 'same' WHERE id = 2"));
    edit(gridRowWith(view(), QStringLiteral("2")), QStringLiteral("name"), QStringLiteral("same"));
    EXPECT_FALSE(view().error().has_value()) << view().error()->toStdString();
    EXPECT_EQ(sent(QStringLiteral("UPDATE")).size(), 2);

    // A row another session deleted is no row written.
    admin(QStringLiteral("DELETE FROM t WHERE id = 3"));
    edit(gridRowWith(view(), QStringLiteral("3")), QStringLiteral("name"), QStringLiteral("z"));
    EXPECT_EQ(view().error(), QStringLiteral("更新失败：Bad state: 0 行受影响"));
}

TEST_F(RowWritesMysqlTest, AFineDateTimeKeyFindsItsRow) {
    open(QStringLiteral("tz"));
    edit(gridRowWith(view(), QStringLiteral("a"), 1), QStringLiteral("v"), QStringLiteral("a2"));
    EXPECT_FALSE(view().error().has_value()) << view().error()->toStdString();
    EXPECT_EQ(adminValue(QStringLiteral("SELECT v FROM tz WHERE at = '2024-05-01 10:00:00.123456'")),
              QStringLiteral("a2"));
    clickGridRow(view(), gridRowWith(view(), QStringLiteral("b"), 1));
    clickButton(bar().deleteButton());
    auto* question = shownDialog<design::QuestionDialog>(&view());
    ASSERT_TRUE(question);
    ASSERT_TRUE(answerAndSettle(view(), question->confirmButton()));
    EXPECT_FALSE(view().error().has_value()) << view().error()->toStdString();
    EXPECT_EQ(adminValue(QStringLiteral("SELECT GROUP_CONCAT(v) FROM tz")), QStringLiteral("a2"));
}

}  // namespace
}  // namespace virel::test
