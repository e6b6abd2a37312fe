/*
 * Drives the command assistant dialog with key presses and mouse clicks and checks what reaches a
 * fake paste target, the clipboard and the notice line. Most tests go through a fixture that opens
 * the dialog over a host window and replaces its delayed calls by a timeline the test advances. A
 * paste goes straight to the target and closes the dialog, except that a danger row first waits
 * for an answer in a confirmation and a closed session yields a notice instead. As that answer
 * arrives through the event loop, tests wait for a state before they check the target. The last
 * tests cover the awaitable way to show the dialog and save pictures in three palettes.
 */
#include "app/features/ssh/ops_assistant/ops_assistant_dialog.h"
#include "app/domain/ops/ops_command_catalog.h"
#include "app/features/ssh/ops_assistant/ops_assistant_mark.h"
#include "app/features/ssh/ops_assistant/ops_category_chip.h"
#include "app/features/ssh/ops_assistant/ops_command_tile.h"
#include "app/features/ssh/ops_assistant/ops_danger_confirm.h"
#include "tests/features/ssh/ops_assistant/ops_assistant_test_support.h"
#include "tests/support/coro.h"
#include "tests/support/screen/screen_grab.h"
#include "virel_design/src/controls/hud_panel.h"
#include "virel_design/src/controls/icon_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/theme_controller.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace virel::test {
namespace {

using namespace std::chrono_literals;
using design::ThemeController;
using design::VirelAppearance;

// Keeps the order of the rows, so comparisons check the sorting as well as the choice of commands.
QStringList commandTexts(const QList<OpsCommand>& rows) {
    QStringList out;
    for (const OpsCommand& r : rows) out << r.command;
    return out;
}

// A shown host window with the assistant opened over it (with open(), as the screen does).
struct AssistantFixture {
    // Passes the timeline's delayed call to the dialog, so notices end when the test says so. A
    // failed wait is recorded with EXPECT, since gtest's ASSERT macros can't be used in a
    // constructor.
    explicit AssistantFixture(VirelAppearance appearance = VirelAppearance::dark) : theme(appearance) {
        host.show();
        dialog = new OpsAssistantDialog(target, &host, timeline.delayedCall());
        dialog->open();
        EXPECT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
        QApplication::processEvents();
    }
    // The dialog goes before the members. Left to the host as its parent, it would be destroyed
    // after the timeline whose delayed call it was given.
    ~AssistantFixture() { delete dialog; }

    // Scrolls the row into view before handing it out, so that a simulated click meets a button
    // that is really on screen. An unknown command is recorded as a failure and gives null.
    OpsCommandTile* tile(const char* command) {
        OpsCommandTile* t = dialog->tile(QString::fromUtf8(command));
        EXPECT_NE(t, nullptr) << command;
        if (t) revealInList(t);
        return t;
    }
    // The command must name a row of the dialog, because the tile is used without a further check.
    void clickCopy(const char* command) { QTest::mouseClick(tile(command)->copyButton(), Qt::LeftButton); }
    void clickPaste(const char* command) { QTest::mouseClick(tile(command)->pasteButton(), Qt::LeftButton); }
    void clickChip(const char* category) {
        QTest::mouseClick(dialog->chip(QString::fromUtf8(category)), Qt::LeftButton);
    }
    // The question appears some time after the click, so this waits until it exists and is
    // visible. It returns null if the wait runs out, which is why callers assert the result before
    // using it.
    OpsDangerConfirm* waitForConfirm() {
        EXPECT_TRUE(waitUntil([&] { return dialog->pendingConfirm() && dialog->pendingConfirm()->isVisible(); }));
        return dialog->pendingConfirm();
    }
    // Compares the dialog's state with what its label shows, so neither can change without the
    // other. isVisibleTo() ignores whether the dialog itself is on screen.
    bool flashShows(const QString& text) const {
        return dialog->flash() == text && dialog->flashLabel()->isVisibleTo(dialog) &&
               dialog->flashLabel()->text() == text;
    }
    bool flashCleared() const { return !dialog->flash() && !dialog->flashLabel()->isVisibleTo(dialog); }

    // Declared before the host, so the theme is there when the first widget is built and outlives
    // them all.
    ThemeController theme;
    HostWindow host;
    std::shared_ptr<FakePasteTarget> target = std::make_shared<FakePasteTarget>();
    // Its time moves by advance() alone, which makes a limit such as 899 ms against 900 ms exact.
    FakeTimeline timeline;
    // Owned by the fixture and deleted in its destructor; tests may close it but must not delete
    // it.
    OpsAssistantDialog* dialog = nullptr;
};

// Checks the state right after opening: no filter, no notice, and the full catalogue in its own
// order.
TEST(OpsAssistantDialog, OpensWithEveryRowUnderTheAllChipAndItsFrame) {
    AssistantFixture f;
    EXPECT_EQ(f.dialog->category(), QStringLiteral("全部"));
    EXPECT_EQ(f.dialog->query(), QString());
    EXPECT_EQ(f.dialog->visibleCommands(), OpsCommandCatalog::commands());
    EXPECT_EQ(f.dialog->panel()->title(), QStringLiteral("运维助手"));
    EXPECT_EQ(f.dialog->panel()->footer(), nullptr);
    EXPECT_EQ(f.dialog->panel()->width(), 640);
    EXPECT_EQ(f.dialog->searchField()->placeholderText(), QStringLiteral("过滤…"));
    EXPECT_TRUE(f.dialog->mark()->active());
    EXPECT_EQ(f.dialog->mark()->markSize(), 18);
    EXPECT_TRUE(f.flashCleared());
    EXPECT_FALSE(f.dialog->emptyNotice()->isVisibleTo(f.dialog));

    QStringList chips;
    for (auto* chip : f.dialog->findChildren<OpsCategoryChip*>()) chips << chip->category();
    EXPECT_EQ(chips, (QStringList{"全部", "系统", "进程", "磁盘", "网络", "日志", "容器", "排障"}));
    for (auto* chip : f.dialog->findChildren<OpsCategoryChip*>()) {
        // Compares both ways, so a second selected chip fails just as a missing selection does.
        EXPECT_EQ(chip->isSelected(), chip->category() == QStringLiteral("全部"));
        EXPECT_EQ(chip->height(), OpsCategoryChip::kHeight);
    }
    for (auto* button : f.dialog->findChildren<design::IconButton*>()) {
        // The smallest size a button may have to stay easy to hit, checked for every icon button
        // in the dialog.
        EXPECT_GE(button->width(), 32);
        EXPECT_GE(button->height(), 32);
    }
    OpsCommandTile* danger = f.tile("rm -rf -- TARGET_DIR");
    EXPECT_EQ(danger->copyButton()->toolTip(), QStringLiteral("复制"));
    EXPECT_EQ(danger->pasteButton()->toolTip(), QStringLiteral("填入"));
    // Selectable by the mouse, without a text cursor.
    EXPECT_EQ(danger->commandLabel()->textInteractionFlags(), Qt::TextSelectableByMouse);
    EXPECT_EQ(danger->descriptionLabel()->text(), QStringLiteral("递归删除（替换 TARGET_DIR）"));
}

// Sends one key at a time and compares after each, so a list that updates late or skips a step is
// caught at the key that caused it.
TEST(OpsAssistantDialog, TypingNarrowsTheListAtEveryKey) {
    AssistantFixture f;
    f.dialog->searchField()->setFocus();
    // The spaces and capitals are deliberate: query() must keep them as typed, while the filter
    // still finds the lower-case kill commands.
    const QString typed = QStringLiteral(" KILL ");
    QString sofar;
    for (QChar ch : typed) {
        QTest::keyClicks(f.dialog->searchField(), QString(ch));
        sofar += ch;
        SCOPED_TRACE(sofar.toStdString());
        EXPECT_EQ(f.dialog->query(), sofar);
        EXPECT_EQ(f.dialog->visibleCommands(), OpsCommandCatalog::filter(QStringLiteral("全部"), sofar));
    }
    EXPECT_EQ(commandTexts(f.dialog->visibleCommands()), (QStringList{"kill -15 PID", "kill -9 PID"}));
    // The list shrinks with its rows: no scroll range is left over from the full catalogue.
    QScrollArea* list = scrollAreaOf(f.dialog->tile(QStringLiteral("kill -9 PID")));
    ASSERT_NE(list, nullptr);
    revealInList(f.dialog->tile(QStringLiteral("kill -9 PID")));
    // The layout settles in later events, so the range is waited for. A maximum of 0 means that
    // nothing is left to scroll.
    EXPECT_TRUE(waitUntil([&] { return list->verticalScrollBar()->maximum() == 0; }));
    EXPECT_LE(list->widget()->height(), list->viewport()->height());
    EXPECT_FALSE(f.dialog->tile(QStringLiteral("kill -15 PID"))->visibleRegion().isEmpty());
    // Deleting a key widens it again.
    for (int i = 0; i < 3; ++i) QTest::keyClick(f.dialog->searchField(), Qt::Key_Backspace);
    EXPECT_EQ(f.dialog->query(), QStringLiteral(" KI"));
    // Filtering by "ki" gives the same rows as the typed " KI", so neither case nor the leading
    // space matters.
    EXPECT_EQ(f.dialog->visibleCommands(), OpsCommandCatalog::filter(QStringLiteral("全部"), QStringLiteral("ki")));
}

// Chip and text narrow the list together: a row must fit both. The text stays when the chip
// changes, so going back to the first chip finds the same row again.
TEST(OpsAssistantDialog, AChipWithATextThatMatchesNothingShowsNoMatchAndAllBringsTheRowsBack) {
    AssistantFixture f;
    QTest::keyClicks(f.dialog->searchField(), QStringLiteral("nginx"));
    EXPECT_EQ(commandTexts(f.dialog->visibleCommands()), QStringList{"tail -n 100 /var/log/nginx/error.log"});

    f.clickChip("网络");
    EXPECT_EQ(f.dialog->category(), QStringLiteral("网络"));
    EXPECT_TRUE(f.dialog->visibleCommands().isEmpty());
    EXPECT_TRUE(f.dialog->emptyNotice()->isVisible());
    EXPECT_EQ(f.dialog->emptyNotice()->text(), QStringLiteral("无匹配"));
    EXPECT_TRUE(f.dialog->chip(QStringLiteral("网络"))->isSelected());
    EXPECT_FALSE(f.dialog->chip(QStringLiteral("全部"))->isSelected());

    // A tap on the selected chip keeps it selected.
    f.clickChip("网络");
    EXPECT_EQ(f.dialog->category(), QStringLiteral("网络"));
    EXPECT_TRUE(f.dialog->chip(QStringLiteral("网络"))->isSelected());

    f.clickChip("全部");
    EXPECT_FALSE(f.dialog->emptyNotice()->isVisible());
    EXPECT_EQ(commandTexts(f.dialog->visibleCommands()), QStringList{"tail -n 100 /var/log/nginx/error.log"});
    f.dialog->searchField()->clear();
    // Without text and category the whole catalogue of 45 commands is back; this number has to
    // follow when commands are added or removed.
    EXPECT_EQ(f.dialog->visibleCommands().size(), 45);
}

// A no to the question leaves both the target and the assistant as they were before the click.
TEST(OpsAssistantDialog, ADangerFillInCancelledSendsNothingAndStaysOpen) {
    AssistantFixture f;
    f.clickPaste("kill -9 PID");
    OpsDangerConfirm* confirm = f.waitForConfirm();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->findChild<design::VirelLabel*>(QStringLiteral("opsDangerTitle"))->text(),
              QStringLiteral("危险命令"));
    EXPECT_EQ(confirm->findChild<design::VirelLabel*>(QStringLiteral("opsDangerCommand"))->text(),
              QStringLiteral("kill -9 PID"));
    EXPECT_EQ(confirm->cancelButton()->text(), QStringLiteral("取消"));
    EXPECT_EQ(confirm->confirmButton()->text(), QStringLiteral("填入"));
    // Turns null when the question is destroyed, so the wait below covers its deletion as well as
    // the dialog letting go of it.
    QPointer<OpsDangerConfirm> watched(confirm);
    QTest::mouseClick(confirm->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return deferredDeletesRun() && !watched && !f.dialog->pendingConfirm(); }));
    EXPECT_TRUE(f.target->pastes.isEmpty());
    EXPECT_TRUE(f.dialog->isVisible());
    // 0 is the result of an untouched dialog but also of a rejected one, so the visibility check
    // above is what proves it was not closed.
    EXPECT_EQ(f.dialog->result(), 0);
}

// Any way out of the question other than its confirm button must count as a refusal, and the same
// dialog must be able to ask again afterwards.
TEST(OpsAssistantDialog, DismissingTheQuestionIsANo) {
    AssistantFixture f;
    // Escape.
    f.clickPaste("rm -rf -- TARGET_DIR");
    OpsDangerConfirm* confirm = f.waitForConfirm();
    ASSERT_NE(confirm, nullptr);
    QTest::keyClick(confirm, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !f.dialog->pendingConfirm(); }));
    // A tap on the scrim beside the card.
    f.clickPaste("rm -rf -- TARGET_DIR");
    confirm = f.waitForConfirm();
    ASSERT_NE(confirm, nullptr);
    // The widget is larger than the card it shows, so a point close to its corner falls beside the
    // card.
    QTest::mouseClick(confirm, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(waitUntil([&] { return !f.dialog->pendingConfirm(); }));
    EXPECT_TRUE(f.target->pastes.isEmpty());
    EXPECT_TRUE(f.dialog->isVisible());
}

// The order matters here: nothing is sent while the question stands, then the text goes out once
// and the dialog is accepted.
TEST(OpsAssistantDialog, ADangerFillInConfirmedSendsTheExactTextAndCloses) {
    AssistantFixture f;
    // Neither Rejected (0) nor Accepted (1), so any other value shows that the signal came.
    int finished = -1;
    QObject::connect(f.dialog, &QDialog::finished, [&](int r) { finished = r; });
    f.clickPaste("rm -rf -- TARGET_DIR");
    OpsDangerConfirm* confirm = f.waitForConfirm();
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(f.target->pastes.isEmpty());  // nothing before the answer
    QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return finished != -1; }));
    // The whole text is compared, so an added line end would fail the test. In a shell it would
    // run the command instead of just filling it in.
    EXPECT_EQ(f.target->pastes, QStringList{"rm -rf -- TARGET_DIR"});
    EXPECT_EQ(finished, QDialog::Accepted);
    EXPECT_FALSE(f.dialog->isVisible());
}

// The question depends on the assistant, so closing the assistant has to end it without passing
// for a yes.
TEST(OpsAssistantDialog, ClosingTheAssistantWhileTheQuestionStandsSendsNothing) {
    AssistantFixture f;
    f.clickPaste("kill -9 PID");
    QPointer<OpsDangerConfirm> confirm = f.waitForConfirm();
    ASSERT_TRUE(confirm);
    f.dialog->reject();
    // The question goes with the assistant, and its wait ends as a no.
    ASSERT_TRUE(waitUntil([&] { return deferredDeletesRun() && !confirm && !f.dialog->pendingConfirm(); }));
    EXPECT_TRUE(f.target->pastes.isEmpty());
    EXPECT_EQ(f.dialog->result(), QDialog::Rejected);
}

// Just the danger level asks. A caution row, though marked, is treated like a plain one.
TEST(OpsAssistantDialog, CautionAndPlainRowsAreFilledInWithoutAQuestion) {
    for (const char* command : {"kill -15 PID", "uname -a"}) {
        SCOPED_TRACE(command);
        // A new fixture for each command, because a successful paste closes the dialog.
        AssistantFixture f;
        f.clickPaste(command);
        EXPECT_EQ(f.dialog->pendingConfirm(), nullptr);
        // Checked without a wait: with no question to answer, the paste is done by the time the
        // click returns.
        EXPECT_EQ(f.target->pastes, QStringList{QString::fromUtf8(command)});
        EXPECT_FALSE(f.dialog->isVisible());
        EXPECT_EQ(f.dialog->result(), QDialog::Accepted);
    }
}

// A paste that can't be delivered must not close the dialog, or the notice would vanish with it.
TEST(OpsAssistantDialog, AClosedSessionFlashesDisconnectedFor900MsAndStaysOpen) {
    AssistantFixture f;
    f.target->closed = true;
    f.clickPaste("uname -a");
    EXPECT_TRUE(f.target->pastes.isEmpty());
    EXPECT_TRUE(f.dialog->isVisible());
    EXPECT_TRUE(f.flashShows(QStringLiteral("会话已断开")));
    EXPECT_EQ(f.dialog->flashSeq(), 1);
    // One millisecond before the end the notice still stands; the next step reaches 900 ms and
    // clears it.
    f.timeline.advance(899ms);
    EXPECT_TRUE(f.flashShows(QStringLiteral("会话已断开")));
    f.timeline.advance(1ms);
    EXPECT_TRUE(f.flashCleared());
    // A danger row asks nothing of a closed session.
    f.clickPaste("kill -9 PID");
    // The session is checked before the question, so the user isn't asked to confirm something
    // that can't be sent.
    EXPECT_EQ(f.dialog->pendingConfirm(), nullptr);
    EXPECT_TRUE(f.flashShows(QStringLiteral("会话已断开")));
    EXPECT_TRUE(f.target->pastes.isEmpty());
}

// The answer may take long, so the session has to be checked again after the yes and not just
// before the question.
TEST(OpsAssistantDialog, ASessionThatDropsWhileTheQuestionStandsReceivesNothing) {
    AssistantFixture f;
    f.clickPaste("kill -9 PID");
    OpsDangerConfirm* confirm = f.waitForConfirm();
    ASSERT_NE(confirm, nullptr);
    // Closed after the first check has passed and before the answer, which leaves the second check
    // to stop the paste.
    f.target->closed = true;
    QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.dialog->flash().has_value(); }));
    EXPECT_TRUE(f.flashShows(QStringLiteral("会话已断开")));
    EXPECT_TRUE(f.target->pastes.isEmpty());
    EXPECT_TRUE(f.dialog->isVisible());
}

// The copies come at 0 and 500 ms, so their notices end at 900 and 1400 ms. The steps stop at 900,
// 1399 and 1400 ms.
TEST(OpsAssistantDialog, TwoCopiesKeepTheNoticeUntil900MsAfterTheSecond) {
    AssistantFixture f;
    f.clickCopy("uname -a");
    EXPECT_TRUE(f.flashShows(QStringLiteral("已复制")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("uname -a"));
    f.timeline.advance(500ms);
    f.clickCopy("df -hT");
    // The number rises with each notice even when the text is the same, which lets a delayed clear
    // tell its own notice from a newer one.
    EXPECT_EQ(f.dialog->flashSeq(), 2);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("df -hT"));
    f.timeline.advance(400ms);  // the first notice's time is up: it leaves the newer one alone
    EXPECT_TRUE(f.flashShows(QStringLiteral("已复制")));
    f.timeline.advance(499ms);
    EXPECT_TRUE(f.flashShows(QStringLiteral("已复制")));
    f.timeline.advance(1ms);
    EXPECT_TRUE(f.flashCleared());
    // Both delayed calls have run, including the first, which had nothing to clear.
    EXPECT_EQ(f.timeline.pendingCount(), 0u);
    // Copy leaves the assistant open, and the clipboard keeps the text: nothing clears it later.
    EXPECT_TRUE(f.dialog->isVisible());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("df -hT"));
}

// Leaves out the delayed call, so this covers the default that the fixture replaces.
TEST(OpsAssistantDialog, TheDefaultTimerClearsTheNotice) {
    ThemeController theme(VirelAppearance::dark);
    HostWindow host;
    host.show();
    // Lives on the stack although it has a parent: declared after the host, it is destroyed first
    // and takes itself off the host's list of children.
    OpsAssistantDialog dialog(std::make_shared<FakePasteTarget>(), &host);
    dialog.open();
    dialog.copyCommand(OpsCommandCatalog::commands().front());
    EXPECT_EQ(dialog.flash(), QStringLiteral("已复制"));
    // A real timer: wait for the event, not for a time.
    EXPECT_TRUE(waitUntil([&] { return !dialog.flash(); }, 30000));
}

// A lock takes the screen down with the dialogs on it: the waits end, nothing is sent, nothing freed is touched.
TEST(OpsAssistantDialog, TakingTheScreenDownEndsTheWaits) {
    ThemeController theme(VirelAppearance::dark);
    // Held by pointer so the test can destroy it in the middle, with the dialog and the question
    // still open.
    auto host = std::make_unique<HostWindow>();
    host->show();
    auto target = std::make_shared<FakePasteTarget>();
    bool ended = false;
    // A lambda without captures: what it needs after a suspension is in its parameters, which the
    // coroutine keeps. The flag is a reference and must therefore outlive the run.
    auto run = [](QWidget* parent, std::shared_ptr<OpsPasteTarget> handle, bool& ended) -> QCoro::Task<void> {
        QCoro::Task<void> showing = showOpsAssistantDialog(parent, std::move(handle));
        co_await std::move(showing);
        ended = true;
    };
    auto running = run(host.get(), target, ended);
    // A QCoro task starts running when it is called, so the dialog already exists here although
    // nothing has waited for the task yet.
    OpsAssistantDialog* dialog = host->findChild<OpsAssistantDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
    OpsCommandTile* tile = dialog->tile(QStringLiteral("kill -9 PID"));
    revealInList(tile);
    QTest::mouseClick(tile->pasteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog->pendingConfirm() != nullptr; }));
    // Destroys the parent and the dialogs with it while two waits are open, one for the answer and
    // one for the end of the dialog.
    host.reset();
    EXPECT_TRUE(waitUntil([&] { return ended; }));
    // The test kept its own share of the target, so it can still be read after the dialog has
    // gone.
    EXPECT_TRUE(target->pastes.isEmpty());
}

// The wait has to end when the user closes the dialog, and the dialog must then be deleted, since
// its caller never holds it.
TEST(OpsAssistantDialog, ShowCompletesWhenTheDialogCloses) {
    ThemeController theme(VirelAppearance::dark);
    HostWindow host;
    host.show();
    bool ended = false;
    auto run = [](QWidget* parent, bool& ended) -> QCoro::Task<void> {
        QCoro::Task<void> showing = showOpsAssistantDialog(parent, std::make_shared<FakePasteTarget>());
        co_await std::move(showing);
        ended = true;
    };
    auto running = run(&host, ended);
    // Watches the dialog without owning it, so its deletion after closing can be checked safely
    // through a null pointer.
    QPointer<OpsAssistantDialog> dialog = host.findChild<OpsAssistantDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return deferredDeletesRun() && ended && !dialog; }));
}

// Adds nothing to the gtest base class; it gives the picture test its palette as a parameter.
class OpsAssistantGrab : public ::testing::TestWithParam<VirelAppearance> {};

// Gives the ending of the picture's file name. Dark shares the default branch, so each value gets
// a name.
QString appearanceName(VirelAppearance a) {
    switch (a) {
        case VirelAppearance::light:
            return QStringLiteral("light");
        case VirelAppearance::soft:
            return QStringLiteral("soft");
        default:
            return QStringLiteral("dark");
    }
}

// Walks one dialog through four states and saves a picture of each. The steps build on each other:
// every one has to leave the dialog fit for the next.
TEST_P(OpsAssistantGrab, DialogConfirmationAndNoMatchArePictured) {
    AssistantFixture f(GetParam());
    const QString name = appearanceName(GetParam());
    // Rows with both risk signs in view, the search field focused.
    QApplication::setActiveWindow(f.dialog);
    f.dialog->searchField()->setFocus();
    QTest::keyClicks(f.dialog->searchField(), QStringLiteral("pid"));
    f.clickCopy("kill -15 PID");
    // Set again after the click on the copy button, so the field is drawn focused in the picture.
    f.dialog->searchField()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(f.dialog->searchField()->hasFocus());
    const design::VirelPalette& palette = design::VirelPalette::builtIn(GetParam());
    const QImage field = f.dialog->searchField()->grab().toImage();
    // The middle of the top edge shows the border, which has the accent colour while the field is
    // focused.
    EXPECT_EQ(field.pixelColor(field.width() / 2, 0), palette.accent());
    // 12 pixels above the centre lies inside the field, where the plain surface colour must show,
    // so the accent stays at the edge.
    EXPECT_EQ(field.pixelColor(field.width() / 2, field.height() / 2 - 12), palette.surface());
    EXPECT_FALSE(savePng(composeOver(f.host, {f.dialog}), QStringLiteral("ops_assistant_%1").arg(name)).isEmpty());

    f.dialog->searchField()->clear();
    QApplication::processEvents();
    EXPECT_FALSE(savePng(composeOver(f.host, {f.dialog}), QStringLiteral("ops_assistant_all_%1").arg(name)).isEmpty());

    f.clickPaste("kill -9 PID");
    OpsDangerConfirm* confirm = f.waitForConfirm();
    ASSERT_NE(confirm, nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(savePng(composeOver(f.host, {f.dialog, confirm}), QStringLiteral("ops_assistant_confirm_%1").arg(name))
                     .isEmpty());
    // The question is answered and gone before the search goes on, as it would otherwise stand
    // over the dialog in the last picture.
    QTest::mouseClick(confirm->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !f.dialog->pendingConfirm(); }));

    // The field was emptied above, so "docker" is the whole query. No command of the chosen
    // category contains it, which brings up the empty notice.
    QTest::keyClicks(f.dialog->searchField(), QStringLiteral("docker"));
    f.clickChip("网络");
    QApplication::processEvents();
    EXPECT_TRUE(f.dialog->emptyNotice()->isVisible());
    EXPECT_FALSE(
        savePng(composeOver(f.host, {f.dialog}), QStringLiteral("ops_assistant_nomatch_%1").arg(name)).isEmpty());
}

// Runs the picture test once for each palette; the palette name in the file names keeps the runs
// from overwriting one another.
INSTANTIATE_TEST_SUITE_P(Appearances, OpsAssistantGrab,
                         ::testing::Values(VirelAppearance::dark, VirelAppearance::soft, VirelAppearance::light));

}  // namespace
}  // namespace virel::test
