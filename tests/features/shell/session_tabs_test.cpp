/*
 * Tests the strip of session tabs, first alone on a session manager and then inside the whole
 * shell. A test opens sessions through the manager, lets the pending events run so that the
 * widgets catch up, and then reads the tabs or clicks them and asks the manager what became of the
 * session. The manager is the state both sides share: clicks on tabs reach it, and what it holds
 * decides which tabs and panes exist. Cancelled connects end up in a list in the fixture, so the
 * tests of the strip alone can count them.
 */
#include "app/features/shell/session_tabs.h"

#include "app/features/shell/app_shell.h"
#include "app/features/shell/session_body.h"
#include "app/features/shell/session_pane.h"
#include "tests/features/shell/shell_test_support.h"
#include "virel_design/src/controls/empty_guide.h"
#include "virel_design/src/controls/icon_button.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_palette.h"

#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

using design::VirelStatus;

class SessionTabsTest : public ShellTest {
  protected:
    struct CancelCall {
        QString assetId;
        SessionKind kind;
    };

    // Builds the strip on the fixture's manager with a callback that only notes each cancel. The
    // strip has to be shown, because Qt reports a child widget as not visible while its window is
    // hidden, and the tests ask isVisible() of its parts.
    SessionTabs& showTabs() {
        tabs = std::make_unique<SessionTabs>(manager, [this](const QString& assetId, SessionKind kind) {
            cancels.append({assetId, kind});
        });
        tabs->resize(900, 48);
        tabs->show();
        drainEvents();
        return *tabs;
    }

    void TearDown() override {
        // The strip goes first: it was built on the manager, which comes from the container that
        // the base class disposes, and its callback writes to a member of this fixture.
        tabs.reset();
        ShellTest::TearDown();
    }

    std::unique_ptr<SessionTabs> tabs;
    QList<CancelCall> cancels;
};

// Opens the eight cases side by side in one strip, so each tab is checked among the others. The
// expected label is the kind's short name and the session's name, with a failure prefix in front
// when the status is error.
TEST_F(SessionTabsTest, EachTabShowsItsSessionByStatusAndKind) {
    struct Case {
        SessionKind kind;
        LiveSessionStatus status;
        // Reaches the session only with the error status. The text becomes the tooltip, as in the
        // first case; nullopt and a QString() without text both give the general failure tooltip
        // instead.
        std::optional<QString> error;
        QString name;
        QString label;
        QString tooltip;
        VirelStatus dot;
    };
    const QString refused = QStringLiteral("FATAL: password authentication failed for user \"app\"");
    const Case cases[] = {
        {SessionKind::postgres, LiveSessionStatus::error, refused, QStringLiteral("db1"),
         QStringLiteral("失败 · PG · db1"), refused, VirelStatus::offline},
        {SessionKind::mysql, LiveSessionStatus::error, std::nullopt, QStringLiteral("shop"),
         QStringLiteral("失败 · MySQL · shop"), QStringLiteral("连接失败"), VirelStatus::offline},
        {SessionKind::redis, LiveSessionStatus::error, QString(), QStringLiteral("cache"),
         QStringLiteral("失败 · Redis · cache"), QStringLiteral("连接失败"), VirelStatus::offline},
        {SessionKind::ssh, LiveSessionStatus::connecting, std::nullopt, QStringLiteral("web"),
         QStringLiteral("SSH · web"), QStringLiteral("SSH · web"), VirelStatus::connecting},
        {SessionKind::sftp, LiveSessionStatus::ready, std::nullopt, QStringLiteral("files"),
         QStringLiteral("SFTP · files"), QStringLiteral("SFTP · files"), VirelStatus::online},
        {SessionKind::redis, LiveSessionStatus::ready, std::nullopt, QStringLiteral("queue"),
         QStringLiteral("Redis · queue"), QStringLiteral("Redis · queue"), VirelStatus::online},
        {SessionKind::postgres, LiveSessionStatus::connecting, std::nullopt, QStringLiteral("db2"),
         QStringLiteral("PG · db2"), QStringLiteral("PG · db2"), VirelStatus::connecting},
        // Ready, but the shell has gone: shown closed, not online.
        {SessionKind::ssh, LiveSessionStatus::ready, std::nullopt, QStringLiteral("ended"),
         QStringLiteral("SSH · ended"), QStringLiteral("SSH · ended"), VirelStatus::idle},
    };
    SessionTabs& strip = showTabs();
    for (const Case& c : cases) openSession(c.name, c.kind, c.status, c.error);
    const QList<SessionTab*> shown = strip.tabs();
    // Has to hold before the loop, which uses one index for both lists: fewer tabs than cases
    // would be read past the end.
    ASSERT_EQ(shown.size(), static_cast<qsizetype>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SessionTab* tab = shown[static_cast<qsizetype>(i)];
        SCOPED_TRACE(c.label.toStdString());
        EXPECT_EQ(tab->label(), c.label);
        EXPECT_EQ(tab->toolTip(), c.tooltip);
        EXPECT_EQ(tab->dot()->status(), c.dot);
        // The status alone decides the failed look and the mark, so the cases without an error
        // text must show them too.
        const bool failed = c.status == LiveSessionStatus::error;
        EXPECT_EQ(tab->isFailed(), failed);
        EXPECT_EQ(tab->errorMark()->isVisible(), failed);
        EXPECT_EQ(tab->closeButton()->toolTip(), QStringLiteral("关闭会话"));
        EXPECT_GE(tab->closeButton()->width(), 40);
        EXPECT_GE(tab->closeButton()->height(), 40);
        // The last one opened is the active one.
        EXPECT_EQ(tab->isActiveTab(), i + 1 == std::size(cases));
    }
    EXPECT_FALSE(strip.emptyLabel()->isVisible());
}

// The colours come from a static function of kind, failed, active and palette, so no strip is
// shown. The accents are listed once outside the palette loop: they must stay the same in all
// three palettes, while text, panel, border and danger follow the palette.
TEST_F(SessionTabsTest, FillsAndBordersByStateWithFixedKindAccents) {
    const std::pair<SessionKind, QColor> accents[] = {
        {SessionKind::ssh, QColor(0x5B, 0xB8, 0xFF)},   {SessionKind::sftp, QColor(0x5B, 0xB8, 0xFF)},
        {SessionKind::mysql, QColor(0xF0, 0xA2, 0x02)}, {SessionKind::postgres, QColor(0x7B, 0x8C, 0xFF)},
        {SessionKind::redis, QColor(0xFF, 0x6B, 0x6B)},
    };
    for (const design::VirelPalette* palette :
         {&design::VirelPalette::dark(), &design::VirelPalette::soft(), &design::VirelPalette::light()}) {
        for (const auto& [kind, accent] : accents) {
            // The flags are failed, then active. An active tab takes the kind's accent as its
            // border and the same accent at 0.14 opacity as its fill; the label keeps the
            // palette's text colour.
            const auto active = SessionTab::colorsFor(kind, false, true, *palette);
            EXPECT_EQ(active.border, accent);
            EXPECT_EQ(active.fill, design::withAlpha(accent, 0.14));
            EXPECT_EQ(active.label, palette->text());
            const auto idle = SessionTab::colorsFor(kind, false, false, *palette);
            EXPECT_EQ(idle.fill, palette->panel());
            EXPECT_EQ(idle.border, palette->border());
            // Failed wins over active.
            const auto failed = SessionTab::colorsFor(kind, true, true, *palette);
            EXPECT_EQ(failed.fill, design::withAlpha(palette->danger(), 0.12));
            EXPECT_EQ(failed.border, palette->danger());
            EXPECT_EQ(failed.label, palette->danger());
        }
    }
}

TEST_F(SessionTabsTest, ALongNameIsCutAt180Pixels) {
    SessionTabs& strip = showTabs();
    auto session = openSession(QString(80, u'x'));
    SessionTab* tab = strip.tabFor(session->id);
    ASSERT_TRUE(tab);
    EXPECT_LE(tab->labelWidget()->width(), SessionTab::kMaxLabelWidth);
    // Shows that the cut was needed: the 80 characters ask for more than the limit. Without this a
    // font narrow enough to fit would let the check above pass with nothing cut.
    EXPECT_GT(tab->labelWidget()->sizeHint().width(), SessionTab::kMaxLabelWidth);
}

TEST_F(SessionTabsTest, ClickingATabActivatesItsSession) {
    SessionTabs& strip = showTabs();
    auto first = openSession(QStringLiteral("a"));
    auto second = openSession(QStringLiteral("b"));
    // The session opened last is active, so the click below has something to change.
    ASSERT_EQ(manager->activeId(), second->id);
    // The point is near the left edge at half height. Without one, mouseClick would press the
    // middle of the tab.
    QTest::mouseClick(strip.tabFor(first->id), Qt::LeftButton, {}, QPoint(14, SessionTab::kHeight / 2));
    drainEvents();
    EXPECT_EQ(manager->activeId(), first->id);
    EXPECT_TRUE(strip.tabFor(first->id)->isActiveTab());
    EXPECT_FALSE(strip.tabFor(second->id)->isActiveTab());
}

// Closes a connecting session and then a ready one, and counts the cancels after each, so a second
// call for the same session would show.
TEST_F(SessionTabsTest, ClosingATabClosesItsSessionAndCancelsItsConnectOnce) {
    SessionTabs& strip = showTabs();
    auto web = openSession(QStringLiteral("web"), SessionKind::ssh);
    auto db = openSession(QStringLiteral("db"), SessionKind::postgres, LiveSessionStatus::connecting);
    QTest::mouseClick(strip.tabFor(db->id)->closeButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_FALSE(manager->find(db->id));
    ASSERT_EQ(cancels.size(), 1);
    // The manager no longer finds the session, but the pointer held by the test keeps its data
    // readable; the id here is "asset-db".
    EXPECT_EQ(cancels[0].assetId, db->asset.id);
    EXPECT_EQ(cancels[0].kind, SessionKind::postgres);
    EXPECT_FALSE(strip.tabFor(db->id));
    EXPECT_EQ(strip.tabs(), QList<SessionTab*>{strip.tabFor(web->id)});

    QTest::mouseClick(strip.tabFor(web->id)->closeButton(), Qt::LeftButton);
    drainEvents();
    // The web session was ready, not connecting, and its close is reported as well: one call for
    // each of the two closes.
    EXPECT_EQ(cancels.size(), 2);
    EXPECT_TRUE(strip.tabs().isEmpty());
    EXPECT_TRUE(strip.emptyLabel()->isVisible());
    EXPECT_EQ(strip.emptyLabel()->text(), QStringLiteral("无会话"));
    EXPECT_FALSE(strip.scrollArea()->isVisible());
    EXPECT_EQ(strip.height(), SessionTabs::kEmptyHeight);
}

// In the shell: the pane the manager makes active is the one shown, and the last close brings the guide back.
class ShellSessionCloseTest : public ShellTest {};

TEST_F(ShellSessionCloseTest, ClosingTheActiveTabShowsTheNewActivePaneAndTheLastShowsTheGuide) {
    AppShell& s = showShell(QSize(1280, 720));
    auto a = openSession(QStringLiteral("a"));
    auto b = openSession(QStringLiteral("b"));
    auto c = openSession(QStringLiteral("c"));
    // Makes the leftmost tab active, so that closing it leaves a real choice between its neighbour
    // b and the last one, c.
    manager->activate(a->id);
    drainEvents();
    EXPECT_EQ(s.sessionBody()->visiblePane(), s.sessionBody()->paneFor(a->id));

    // The manager makes the rightmost tab active.
    QTest::mouseClick(s.sessionTabs()->tabFor(a->id)->closeButton(), Qt::LeftButton);
    drainEvents();
    ASSERT_EQ(manager->activeId(), c->id);
    SessionPane* shown = s.sessionBody()->visiblePane();
    // Stops here on a mismatch, since the pane is dereferenced next.
    ASSERT_EQ(shown, s.sessionBody()->paneFor(c->id));
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(s.sessionBody()->paneFor(b->id)->isVisible());

    // Closes b first, while c is active, and then c, so this covers the close of an inactive tab
    // as well as that of the last one.
    for (const auto& session : {b, c}) {
        QTest::mouseClick(s.sessionTabs()->tabFor(session->id)->closeButton(), Qt::LeftButton);
        drainEvents();
    }
    EXPECT_TRUE(manager->sessions().isEmpty());
    EXPECT_TRUE(s.sessionTabs()->emptyLabel()->isVisible());
    design::EmptyGuide* guide = s.sessionBody()->emptyGuide();
    EXPECT_TRUE(guide->isVisible());
    auto* title = guide->findChild<design::VirelLabel*>(QStringLiteral("emptyGuideTitle"));
    auto* subtitle = guide->findChild<design::VirelLabel*>(QStringLiteral("emptyGuideSubtitle"));
    ASSERT_TRUE(title && subtitle);
    EXPECT_EQ(title->text(), QStringLiteral("工作区"));
    EXPECT_EQ(subtitle->text(), QStringLiteral("从资产打开 SSH、SFTP 或数据库。"));
    EXPECT_EQ(guide->createButton()->label(), QStringLiteral("新建资产"));
    EXPECT_TRUE(s.sessionBody()->panes().isEmpty());
    // A screen logs "gone" in its destructor, so this shows that the screens were destroyed and
    // not just hidden: 1 + 1 + 1 = 3.
    EXPECT_EQ(log->count(QStringLiteral("gone a")) + log->count(QStringLiteral("gone b")) +
                  log->count(QStringLiteral("gone c")),
              3)
        << log->events.join(QStringLiteral(", ")).toStdString();
}

}  // namespace
}  // namespace virel::test
