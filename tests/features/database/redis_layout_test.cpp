// The Redis layout of the database screen over a real Redis adapter of the test server, by real clicks and
// keys: read-only refusals that send nothing (read from INFO commandstats), the confirmation of a dangerous
// command, words split at blanks, the adapter's caps in the reply, at most 200 keys, a key tap that sends
// nothing, and a blocked command stopped with the next one on the reconnected connection.

#include "app/features/database/redis_layout.h"
#include "app/core/settings/settings_providers.h"
#include "app/features/database/busy_banner.h"
#include "app/features/database/db_filter_field.h"
#include "app/features/database/error_banner.h"
#include "app/features/database/result_grid.h"
#include "app/features/database/run_confirm_dialog.h"
#include "tests/data/adapters/redis/support/redis_test_env.h"
#include "tests/features/database/database_screen_support.h"
#include "virel_design/src/controls/icon_button.h"
#include "virel_design/src/controls/virel_button.h"

#include <QApplication>
#include <QListWidget>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

// Drives the Redis screen by clicks and keys against a test server and checks both what is shown
// and what the server counted. showScreen connects an adapter, stores the read-only default and
// shows the rig, so it has to come before the other helpers. type and run then enter lines in the
// command field, and replyText reads the reply's single cell. raw works beside the screen's own
// connection: it prepares keys, reads the counters and still answers while the screen's command is
// blocked.
class RedisLayoutTest : public RedisAdapterTest {
  protected:
    void TearDown() override {
        // The screen goes before the adapter it uses, and the adapter is closed before the base
        // fixture is torn down. shared is null when a test ends before showScreen has made it.
        rig.reset();
        if (shared) await(shared->close());
        shared.reset();
        RedisAdapterTest::TearDown();
    }
    // The screen over an adapter of the password server, its read-only default as given.
    void showScreen(bool readOnlyDefault) {
        shared = std::make_shared<RedisAdapter>();
        await(shared->connect(env.host, env.password, env.port));
        rig = std::make_unique<DatabaseScreenRig>(SessionKind::redis, shared);
        AppSettings settings = rig->container.read(settingsProvider)->state();
        settings.sqlReadOnlyDefault = readOnlyDefault;
        // The update is awaited before the rig is shown, so the screen comes up in the wanted
        // mode.
        await(rig->container.read(settingsProvider)->update(settings));
        rig->show(QSize(1000, 560));
        // An ASSERT leaves only the function it stands in, so a failure here ends showScreen and
        // not the test that called it.
        ASSERT_TRUE(waitDbIdle(*rig->view));
        ASSERT_NE(rig->view->redisLayout(), nullptr);
    }
    RedisLayout& layout() { return *rig->view->redisLayout(); }
    // The command line replaced by typing.
    void type(const QString& text) {
        DbFilterField* field = layout().commandField();
        field->setFocus();
        // The field is not empty at the start, and typed keys would be added to what it holds.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        // Compares the view's text, not the field's, to show that the typing reached the view.
        EXPECT_EQ(rig->view->redisText(), text);
    }
    // Types the line, presses "执行" and waits until the screen is idle again.
    void run(const QString& text) {
        type(text);
        clickDb(layout().runButton());
        // Lines that raise the confirmation or block the connection are typed and clicked by hand
        // in the tests, which have to act before the screen is idle again.
        ASSERT_TRUE(waitDbIdle(*rig->view));
    }
    QString replyText() {
        const ResultGrid* grid = layout().grid();
        // A hidden grid or any row count but one gives a marker text, so a comparison fails
        // readably instead of reading a missing cell.
        if (!grid->isVisible() || grid->rows().size() != 1) return QStringLiteral("<no reply>");
        return grid->gridModel()->cell(0, 0).text;
    }
    // The confirmation on screen, or null.
    static RunConfirmDialog* visibleQuestion() {
        // The dialog is a window of its own, so it is looked up among the top level widgets. One
        // that still exists but is hidden does not count.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<RunConfirmDialog*>(w); d && d->isVisible()) return d;
        }
        return nullptr;
    }
    // Waits for the confirmation to come up.
    static RunConfirmDialog* openQuestion() {
        // The result of the wait is not used: after a timeout the lookup below returns null, and
        // the callers assert on that.
        waitUntil([] { return visibleQuestion() != nullptr; }, 30000);
        return visibleQuestion();
    }

    std::shared_ptr<RedisAdapter> shared;
    std::unique_ptr<DatabaseScreenRig> rig;
};

TEST_F(RedisLayoutTest, ReadOnlyByDefaultRefusesWritesAndDangerousCommandsWithoutSendingThem) {
    // Five strings and the list below make the six keys that the key pane and DBSIZE are checked
    // for.
    for (int i = 0; i < 5; ++i) raw->call({"SET", "user:" + QByteArray::number(i), "x"});
    raw->call({"RPUSH", "queue", "a", "b", "c"});
    // Resets the command counters after the keys are written, or the SET calls above would spoil
    // the count of zero further down.
    raw->call({"CONFIG", "RESETSTAT"});
    showScreen(true);
    DatabaseSessionView& view = *rig->view;
    EXPECT_TRUE(view.isReadOnly());
    EXPECT_EQ(view.split(), nullptr);
    EXPECT_EQ(view.chromeBar(), nullptr);
    EXPECT_EQ(layout().keyList()->count(), 6);
    EXPECT_EQ(layout().keyList()->font().family(), QStringLiteral("Consolas"));
    EXPECT_EQ(layout().commandField()->text(), QStringLiteral("PING"));
    EXPECT_EQ(layout().commandField()->placeholderText(), QStringLiteral("命令"));
    EXPECT_FALSE(layout().grid()->isVisible()) << "no reply yet";

    // The line as it starts.
    clickDb(layout().runButton());
    ASSERT_TRUE(waitDbIdle(view));
    EXPECT_FALSE(view.error().has_value());
    EXPECT_EQ(layout().grid()->columns(), QStringList{QStringLiteral("result")});
    EXPECT_EQ(replyText(), QStringLiteral("PONG"));
    EXPECT_FALSE(layout().grid()->hasActivate());

    for (const QString& line : {QStringLiteral("SET a 1"), QStringLiteral("KEYS *"), QStringLiteral("flushall")}) {
        run(line);
        EXPECT_EQ(view.error(), QStringLiteral("只读模式")) << line.toStdString();
        EXPECT_TRUE(view.errorBanner()->isVisible());
        EXPECT_EQ(replyText(), QStringLiteral("PONG")) << "the last reply stays";
    }
    // The error text alone would not prove that nothing was sent; the server's own counters do.
    EXPECT_EQ(raw->commandCalls(QStringLiteral("set")), 0);
    EXPECT_EQ(raw->commandCalls(QStringLiteral("keys")), 0);
    EXPECT_EQ(raw->commandCalls(QStringLiteral("flushall")), 0);
    EXPECT_EQ(raw->integer({"DBSIZE"}), 6);

    // A list reply, and an error over it; then blanks do nothing at all.
    run(QStringLiteral("LRANGE queue 0 -1"));
    EXPECT_EQ(replyText(), QStringLiteral("[a, b, c]"));
    run(QStringLiteral("GET queue"));
    ASSERT_TRUE(view.error().has_value());
    EXPECT_TRUE(view.error()->contains(QStringLiteral("WRONGTYPE"))) << view.error()->toStdString();
    // GET on a list fails on the server, and the failed command leaves the earlier reply in the
    // grid.
    EXPECT_EQ(replyText(), QStringLiteral("[a, b, c]"));
    rig->grabAll(QStringLiteral("db_redis_list_and_error"));
    // Read before the typing, so a command sent by the keystrokes or by the click would raise it.
    const qlonglong before = raw->infoField(QStringLiteral("stats"), QStringLiteral("total_commands_processed"));
    type(QStringLiteral("   "));
    clickDb(layout().runButton());
    EXPECT_FALSE(view.isBusy());
    EXPECT_TRUE(view.error()->contains(QStringLiteral("WRONGTYPE"))) << "nothing changes, not even the error";
    // The INFO that reads the counter counts itself.
    EXPECT_EQ(raw->infoField(QStringLiteral("stats"), QStringLiteral("total_commands_processed")), before + 1);
}

TEST_F(RedisLayoutTest, WritableScreenConfirmsDangerousCommandsAndShowsWhatTheServerSays) {
    showScreen(false);
    DatabaseSessionView& view = *rig->view;
    EXPECT_FALSE(view.isReadOnly());

    run(QStringLiteral("SET a 1"));
    EXPECT_FALSE(view.error().has_value()) << view.error()->toStdString();
    EXPECT_EQ(replyText(), QStringLiteral("OK"));
    // Asks the server through the other connection, so the value is known to be stored and not
    // just reported as OK.
    EXPECT_EQ(raw->call({"GET", "a"}).toByteArray(), QByteArray("1"));
    run(QStringLiteral("GET nothing"));
    EXPECT_EQ(replyText(), QStringLiteral("NULL"));
    // The text "NULL" alone could also be a stored string; the absent flag tells a missing key
    // from it.
    EXPECT_TRUE(layout().grid()->gridModel()->cell(0, 0).absent);

    // "取消" sends nothing.
    type(QStringLiteral("  FLUSHALL   "));
    clickDb(layout().runButton());
    RunConfirmDialog* question = openQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), QStringLiteral("FLUSHALL"));
    clickDb(question->cancelButton());
    ASSERT_TRUE(waitUntil([] { return visibleQuestion() == nullptr; }, 30000));
    // Lets events left by the closing dialog run first, so a command sent late would still be seen
    // by the checks below.
    drainEvents();
    EXPECT_FALSE(view.isBusy());
    // The key "a" from the first SET is still there.
    EXPECT_EQ(raw->integer({"DBSIZE"}), 1);
    EXPECT_EQ(raw->commandCalls(QStringLiteral("flushall")), 0);

    // "执行" sends it, with the guard's permission.
    raw->call({"SET", "b", "2"});
    type(QStringLiteral("KEYS  *"));
    clickDb(layout().runButton());
    question = openQuestion();
    ASSERT_NE(question, nullptr);
    // The question shows the words joined by single blanks and not the line as typed: two blanks
    // went in, one comes out.
    EXPECT_EQ(question->text(), QStringLiteral("KEYS *"));
    clickDb(question->confirmButton());
    // The screen may still be idle just after the click, so waiting for idle alone could return
    // before the command has started. The server's counter shows that it ran.
    ASSERT_TRUE(waitUntil([&] { return raw->commandCalls(QStringLiteral("keys")) == 1; }, 30000));
    ASSERT_TRUE(waitDbIdle(view));
    EXPECT_FALSE(view.error().has_value()) << view.error()->toStdString();
    // Redis promises no order for the keys it returns.
    EXPECT_TRUE(replyText() == QStringLiteral("[a, b]") || replyText() == QStringLiteral("[b, a]"))
        << replyText().toStdString();

    // Two blanks are one gap: three words, and the server says so.
    run(QStringLiteral("GET  my key"));
    ASSERT_TRUE(view.error().has_value());
    EXPECT_TRUE(view.error()->contains(QStringLiteral("wrong number of arguments"))) << view.error()->toStdString();

    // The adapter's cap: 200 items and the count.
    QList<QByteArray> push{"RPUSH", "big"};
    // 201 items, 0 to 200, are one more than the cap: the reply ends at 199 and still gives the
    // full count.
    for (int i = 0; i < 201; ++i) push.append(QByteArray::number(i));
    raw->call(push);
    run(QStringLiteral("LRANGE big 0 -1"));
    EXPECT_FALSE(view.error().has_value());
    EXPECT_TRUE(replyText().startsWith(QStringLiteral("[0, 1, 2, ")));
    EXPECT_TRUE(replyText().endsWith(QStringLiteral(", 199, <截断 共 201 项>]")))
        << replyText().right(40).toStdString();
}

TEST_F(RedisLayoutTest, TheKeyPaneListsTwoHundredKeysAndATapOnlyWritesTheLine) {
    // With the key below there are 251 keys, so the limit of 200 really cuts the list.
    for (int i = 0; i < 250; ++i) raw->call({"SET", "key:" + QByteArray::number(i), "v"});
    raw->call({"SET", "with blank", "v"});
    showScreen(true);
    DatabaseSessionView& view = *rig->view;
    EXPECT_EQ(layout().keyList()->count(), 200);
    EXPECT_EQ(view.tree().roots.size(), 200);
    // The grid's parent fills what the key pane leaves, so the difference is the pane's width and
    // one more pixel.
    EXPECT_EQ(layout().width() - layout().grid()->parentWidget()->width(), RedisLayout::kKeyPaneWidth + 1);
    rig->grabAll(QStringLiteral("db_redis_keys"));

    raw->call({"CONFIG", "RESETSTAT"});
    QListWidget* keys = layout().keyList();
    // Read from the list, because which keys come first is up to the server.
    const QString key = keys->item(3)->text();
    // Item rectangles are in viewport coordinates, and the viewport is what receives the mouse.
    clickDbAt(keys->viewport(), keys->visualItemRect(keys->item(3)).center());
    EXPECT_EQ(view.redisText(), QStringLiteral("GET ") + key);
    EXPECT_EQ(layout().commandField()->text(), QStringLiteral("GET ") + key);
    EXPECT_FALSE(view.isBusy());
    // Gives a GET that was only queued by the tap the chance to go out before the counter is read.
    drainEvents();
    EXPECT_EQ(raw->commandCalls(QStringLiteral("get")), 0);

    // The refresh lists again.
    raw->call({"FLUSHDB"});
    raw->call({"SET", "only", "v"});
    clickDb(layout().refreshButton());
    ASSERT_TRUE(waitDbIdle(view));
    // The keys were replaced behind the screen's back, so a single entry proves a new listing.
    EXPECT_EQ(keys->count(), 1);
    EXPECT_EQ(keys->item(0)->text(), QStringLiteral("only"));
}

TEST_F(RedisLayoutTest, StopEndsABlockedCommandAndTheNextRunsOnTheNewConnection) {
    showScreen(false);
    DatabaseSessionView& view = *rig->view;
    run(QStringLiteral("SET kept 1"));
    // A timeout of 0 makes BLPOP wait without end on a missing key, so run would never see the
    // screen idle.
    type(QStringLiteral("BLPOP k 0"));
    clickDb(layout().runButton());
    // The stop must meet a command that the server already holds, not one still on its way.
    ASSERT_TRUE(waitUntil(
        [&] { return raw->infoField(QStringLiteral("clients"), QStringLiteral("blocked_clients")) == 1; }, 30000));
    EXPECT_TRUE(view.isBusy());
    EXPECT_EQ(view.operation().label(), QStringLiteral("Redis"));
    EXPECT_FALSE(layout().runButton()->isEnabled());
    // The refresh stays usable while busy.
    EXPECT_TRUE(layout().refreshButton()->isEnabled());
    rig->grabAll(QStringLiteral("db_redis_busy"));

    clickDb(view.busyBanner()->stopButton());
    // Checked without waiting: the stop frees the screen at once, and the reconnect goes on behind
    // it.
    EXPECT_FALSE(view.isBusy());
    EXPECT_EQ(view.error(), QStringLiteral("已取消"));
    // The reply of SET stays, as the stopped command never gave one.
    EXPECT_EQ(replyText(), QStringLiteral("OK"));
    ASSERT_TRUE(waitUntil([&] { return !shared->isReconnecting(); }, 30000));
    // The server no longer holds the blocked call either, so the stop did more than free the
    // screen.
    ASSERT_TRUE(waitUntil(
        [&] { return raw->infoField(QStringLiteral("clients"), QStringLiteral("blocked_clients")) == 0; }, 30000));
    run(QStringLiteral("PING"));
    EXPECT_FALSE(view.error().has_value()) << view.error()->toStdString();
    EXPECT_EQ(replyText(), QStringLiteral("PONG"));
}

}  // namespace
}  // namespace virel::test
