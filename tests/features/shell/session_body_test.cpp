/*
 * Drives a real session body through the session manager and checks which pane and which screen
 * each session gets as its status, handle and turn as the active one change. The tests act on the
 * manager, or click the body's own buttons, and read the outcome from the panes and from a shared
 * log. The recording screens write that log: "new" and "gone" with the session's name for building
 * and destroying, "active" with a 1 or 0 for a change of the active session. Each setStatus() or
 * activate() is followed by drainEvents() before the panes are read, so that the body has caught
 * up.
 */
#include "app/features/shell/session_body.h"

#include "app/features/shell/app_shell.h"
#include "app/features/shell/session_pane.h"
#include "tests/features/shell/shell_test_support.h"
#include "virel_design/src/controls/empty_guide.h"
#include "virel_design/src/controls/fingerprint_label.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"

#include "tests/support/screen/screen_grab.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

using View = SessionPane::View;

class SessionBodyTest : public ShellTest {
  protected:
    // The body goes up before a test opens any session, so each session reaches it as a change in
    // the manager. Clicks on the guide's button end up in creates.
    SessionBody& showBody() {
        screens = recordingScreens(log);
        body = std::make_unique<SessionBody>(container, screens, manager, [this] { ++creates; });
        body->resize(900, 600);
        body->show();
        drainEvents();
        return *body;
    }

    // The body was built on the base fixture's container and manager, so it goes before the base
    // tears down.
    void TearDown() override {
        body.reset();
        ShellTest::TearDown();
    }

    // Gives nullptr both for a session without a pane and for a pane without a screen; tests that
    // need to tell the two apart ask the pane itself.
    RecordingScreen* screenOf(const std::shared_ptr<const LiveSession>& session) const {
        SessionPane* pane = body->paneFor(session->id);
        return pane ? dynamic_cast<RecordingScreen*>(pane->screen()) : nullptr;
    }

    // A member so that a test can empty one of its entries before it builds the body.
    ShellScreens screens;
    std::unique_ptr<SessionBody> body;
    int creates = 0;
};

// The limit is three live screens, the active one included: with A to D opened in turn, D is
// active, C and B are kept and A loses its screen.
TEST_F(SessionBodyTest, OnlyTheActiveAndThreeRecentSessionsKeepTheirScreens) {
    showBody();
    auto a = openSession(QStringLiteral("A"));
    auto b = openSession(QStringLiteral("B"));
    auto c = openSession(QStringLiteral("C"));
    // Each open activates its session.
    auto d = openSession(QStringLiteral("D"));

    EXPECT_EQ(log->count(QStringLiteral("gone A")), 1);
    // Only the screen is destroyed. The pane stays and turns dormant, which is what lets A come
    // back later.
    EXPECT_EQ(body->paneFor(a->id)->view(), View::dormant);
    EXPECT_FALSE(body->paneFor(a->id)->screen());
    // QPointer turns null when its screen is deleted, so the checks after the next switch can ask
    // whether a screen still lives without touching freed memory.
    QPointer<RecordingScreen> kept[] = {screenOf(b), screenOf(c), screenOf(d)};
    for (const auto& screen : kept) ASSERT_TRUE(screen);
    for (const QString& name : {QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}) {
        EXPECT_EQ(log->count(QStringLiteral("new ") + name), 1) << name.toStdString();
        EXPECT_EQ(log->count(QStringLiteral("gone ") + name), 0) << name.toStdString();
    }
    EXPECT_TRUE(kept[2]->isActiveScreen());
    EXPECT_FALSE(kept[0]->isActiveScreen());

    // A again: a new screen, and B drops out of the three most recent.
    manager->activate(a->id);
    drainEvents();
    // One "new A" from the first opening and one from now: a dormant session gets a fresh screen.
    // The order of use is now A, D, C, which pushes B out.
    EXPECT_EQ(log->count(QStringLiteral("new A")), 2);
    ASSERT_TRUE(screenOf(a));
    EXPECT_TRUE(screenOf(a)->isActiveScreen());
    EXPECT_FALSE(kept[0]) << "B's screen is gone";
    EXPECT_TRUE(kept[1] && kept[2]);
    EXPECT_EQ(body->visiblePane(), body->paneFor(a->id));
}

TEST_F(SessionBodyTest, AChangeOfTheActiveSessionOnlyTellsTheScreens) {
    showBody();
    auto a = openSession(QStringLiteral("A"));
    auto b = openSession(QStringLiteral("B"));
    // Drops the entries from building both screens, so that the exact comparison below sees the
    // switch alone.
    log->events.clear();
    manager->activate(a->id);
    drainEvents();
    // Equality of the whole list also proves that no screen was rebuilt and that A hears it is
    // active before B hears it is not.
    EXPECT_EQ(log->events, (QStringList{QStringLiteral("active A 1"), QStringLiteral("active B 0")}));
    EXPECT_EQ(body->visiblePane(), body->paneFor(a->id));
    EXPECT_TRUE(body->paneFor(a->id)->isVisible());
    EXPECT_FALSE(body->paneFor(b->id)->isVisible());

    // A notification that changes nothing for the screens tells them nothing.
    log->events.clear();
    // Sets the status and the very handle the session already has. A different handle would count
    // as a change and replace the screen.
    manager->setStatus(b->id, LiveSessionStatus::ready, std::nullopt, manager->find(b->id)->handle);
    drainEvents();
    EXPECT_TRUE(log->events.isEmpty()) << log->events.join(QStringLiteral(", ")).toStdString();
}

TEST_F(SessionBodyTest, PanesByStatus) {
    showBody();
    auto connecting = openSession(QStringLiteral("slow"), SessionKind::mysql, LiveSessionStatus::connecting);
    auto failed = openSession(QStringLiteral("down"), SessionKind::postgres, LiveSessionStatus::error,
                              QStringLiteral("connection refused"));
    auto bare = openSession(QStringLiteral("bare"), SessionKind::redis, LiveSessionStatus::connecting);
    // An error without a message: the pane must fall back to its own text.
    auto unnamed = openSession(QStringLiteral("quiet"), SessionKind::ssh, LiveSessionStatus::error);
    // Ready, but its handle has not been stored yet.
    manager->setStatus(bare->id, LiveSessionStatus::ready);
    drainEvents();

    EXPECT_EQ(body->paneFor(connecting->id)->view(), View::progress);
    // Ready alone is not enough for a screen; until a handle is stored the pane keeps showing
    // progress.
    EXPECT_EQ(body->paneFor(bare->id)->view(), View::progress);
    SessionPane* down = body->paneFor(failed->id);
    ASSERT_EQ(down->view(), View::failed);
    EXPECT_EQ(down->errorLabel()->text(), QStringLiteral("connection refused"));
    EXPECT_EQ(body->paneFor(unnamed->id)->errorLabel()->text(), QStringLiteral("连接失败"));
    EXPECT_TRUE(log->events.isEmpty()) << "no screen for a session that is not ready";

    // The failed pane's "关闭" closes its session.
    manager->activate(failed->id);
    drainEvents();
    design::VirelButton* close = down->closeButton();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->label(), QStringLiteral("关闭"));
    EXPECT_EQ(close->variant(), design::VirelButtonVariant::ghost);
    // Closing removes the session and its pane, so neither down nor close may be used after the
    // events are drained.
    QTest::mouseClick(close, Qt::LeftButton);
    drainEvents();
    EXPECT_FALSE(manager->find(failed->id));
    EXPECT_FALSE(body->paneFor(failed->id));

    // Connecting, then ready: the screen is built once; a failure later destroys it.
    manager->activate(connecting->id);
    // Status and handle arrive in one call, so the pane goes straight from progress to its screen.
    manager->setStatus(connecting->id, LiveSessionStatus::ready, std::nullopt, offlineHandle(SessionKind::mysql));
    drainEvents();
    EXPECT_EQ(body->paneFor(connecting->id)->view(), View::screen);
    EXPECT_EQ(log->count(QStringLiteral("new slow")), 1);
    manager->setStatus(connecting->id, LiveSessionStatus::error, QStringLiteral("连接已断开"));
    drainEvents();
    EXPECT_EQ(body->paneFor(connecting->id)->view(), View::failed);
    EXPECT_EQ(log->count(QStringLiteral("gone slow")), 1);
}

// A failure text of several lines is shown whole, from its first line to its last, and scrolls where the pane is
// too small for it.
TEST_F(SessionBodyTest, AFailureTextOfManyLinesIsShownWhole) {
    showBody();
    const QString text = QStringLiteral(
        "PostgreSQL 连接失败：connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  password "
        "authentication failed for user \"app\"\nconnection to server at \"127.0.0.1\", port 5432 failed: FATAL:  "
        "password authentication failed for user \"app\"\n请检查用户名与密码");
    auto failed = openSession(QStringLiteral("down"), SessionKind::postgres, LiveSessionStatus::error, text);
    drainEvents();
    SessionPane* pane = body->paneFor(failed->id);
    ASSERT_EQ(pane->view(), View::failed);
    for (const QSize size : {QSize(900, 600), QSize(420, 600), QSize(320, 180)}) {
        SCOPED_TRACE(size.width());
        body->resize(size);
        drainEvents();
        design::VirelLabel* label = pane->errorLabel();
        EXPECT_EQ(label->text(), text);
        // Compares with the height the label needs at its present width, as wrapping changes with
        // each size.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "every line of the text has room";
        // A floor that does not rely on the label's own heightForWidth(): the text holds two line
        // breaks, so it takes three lines even before wrapping.
        EXPECT_GT(label->height(), 3 * QFontMetrics(design::interfaceFont(13)).height());
        auto* area = pane->findChild<QScrollArea*>(QStringLiteral("sessionPaneFailed"));
        ASSERT_TRUE(area);
        QWidget* content = area->widget();
        // Mapped into the scrolled content, not the viewport, so the check holds for parts that
        // are scrolled out of view.
        const QRect inContent(label->mapTo(content, QPoint(0, 0)), label->size());
        EXPECT_TRUE(content->rect().contains(inContent));
        const QRect button(pane->closeButton()->mapTo(content, QPoint(0, 0)), pane->closeButton()->size());
        EXPECT_TRUE(content->rect().contains(button));
        EXPECT_GE(button.top(), inContent.bottom()) << "the button sits below the whole text";
        // Of the three sizes only 320 x 180 gets here.
        if (size.height() < 300) {
            EXPECT_GT(area->verticalScrollBar()->maximum(), 0) << "too small a pane scrolls";
        }
        grabToPng(body.get(), QStringLiteral("session_pane_failed_%1").arg(size.width()));
    }
}

// A changed host key's failure names the new fingerprint: it is drawn whole in the fixed-pitch font, below the
// words, so that it can be compared character by character; a narrow pane breaks it into even lines.
TEST_F(SessionBodyTest, AFailureNamingAFingerprintShowsItWholeInTheFixedPitchFont) {
    showBody();
    // Full of l, I, 1, O and 0, which are easily mistaken for one another.
    const QString fingerprint = QStringLiteral("SHA256:lI1lI1OO0nThbg6kXUpJWGl7E1IGOCspRomTxdCARLv");
    auto failed = openSession(QStringLiteral("changed"), SessionKind::ssh, LiveSessionStatus::error,
                              QStringLiteral("SSH 主机指纹已变更: ") + fingerprint);
    drainEvents();
    SessionPane* pane = body->paneFor(failed->id);
    ASSERT_EQ(pane->view(), View::failed);
    // The message is split: the fingerprint and the space before it leave the words, and the colon
    // stays.
    EXPECT_EQ(pane->errorLabel()->text(), QStringLiteral("SSH 主机指纹已变更:"));
    design::FingerprintLabel* label = pane->fingerprintLabel();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), fingerprint);
    EXPECT_TRUE(QFontInfo(label->textFont()).fixedPitch());
    for (const QSize size : {QSize(900, 600), QSize(320, 400)}) {
        SCOPED_TRACE(size.width());
        body->resize(size);
        drainEvents();
        EXPECT_TRUE(label->isVisible());
        // Joined without a separator, the lines must give back the exact fingerprint, so breaking
        // it neither drops nor adds a character.
        EXPECT_EQ(label->linesFor(label->width()).join(QString()), fingerprint);
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        EXPECT_GE(label->y(), pane->errorLabel()->geometry().bottom());
        EXPECT_GE(pane->closeButton()->y(), label->geometry().bottom());
        grabToPng(body.get(), QStringLiteral("session_pane_fingerprint_%1").arg(size.width()));
    }
    // The body is 320 wide by now, so the wide case passes its width directly: 900 - 48 = 852.
    EXPECT_EQ(label->linesFor(900 - 48).size(), 1) << "whole on one line where it fits";

    // Another failure of the same session without a fingerprint drops it.
    manager->setStatus(failed->id, LiveSessionStatus::error, QStringLiteral("连接已断开"));
    drainEvents();
    EXPECT_EQ(pane->errorLabel()->text(), QStringLiteral("连接已断开"));
    // The same pane is reused for the new failure, but label must not be used from here on.
    EXPECT_FALSE(pane->fingerprintLabel());
}

// The status is ready before and after; the new handle alone makes the body destroy the old screen
// and build another.
TEST_F(SessionBodyTest, AReplacedHandleGetsAScreenOfItsOwn) {
    showBody();
    auto web = openSession(QStringLiteral("web"));
    QPointer<RecordingScreen> first = screenOf(web);
    ASSERT_TRUE(first);
    manager->setStatus(web->id, LiveSessionStatus::ready, std::nullopt, offlineHandle(SessionKind::ssh));
    drainEvents();
    EXPECT_FALSE(first);
    ASSERT_TRUE(screenOf(web));
    EXPECT_EQ(log->count(QStringLiteral("new web")), 2);
}

TEST_F(SessionBodyTest, AKindWithoutAScreenLeavesAnEmptySurface) {
    screens = recordingScreens(log);
    // Emptied before the body is built, which is why this test does not use showBody().
    screens.sftp = {};
    body = std::make_unique<SessionBody>(container, screens, manager, [] {});
    body->resize(900, 600);
    body->show();
    auto files = openSession(QStringLiteral("files"), SessionKind::sftp);
    SessionPane* pane = body->paneFor(files->id);
    EXPECT_EQ(pane->view(), View::screen);
    // The view is still the screen view, so callers must expect a null screen() there.
    EXPECT_FALSE(pane->screen());
    EXPECT_TRUE(log->events.isEmpty());
    // findChildren() searches the whole tree below the pane, so a count of one also rules out
    // anything nested in the surface.
    EXPECT_TRUE(pane->findChildren<QWidget*>().size() == 1) << "one empty surface";
}

// No session is opened here, and that is when the guide shows. One click must run the callback
// given to the body exactly once, taking creates from 0 to 1.
TEST_F(SessionBodyTest, TheGuideButtonIsTheNewAssetAction) {
    SessionBody& b = showBody();
    ASSERT_TRUE(b.emptyGuide()->isVisible());
    QTest::mouseClick(b.emptyGuide()->createButton(), Qt::LeftButton);
    EXPECT_EQ(creates, 1);
}

}  // namespace
}  // namespace virel::test
