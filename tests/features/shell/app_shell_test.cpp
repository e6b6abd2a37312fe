/*
 * Exercises the shell's layout rules: the 900 px width that divides the split from the narrow
 * shell, what must survive crossing it, collapsing the assets pane, the brand bar, tab switching
 * and tab height. Each test builds a shell at a chosen size with showShell, drives it by resizes,
 * clicks or the session manager, and reads the result back through the shell's accessors. Changes
 * made directly on the manager are followed by drainEvents before they are checked, while
 * openSession and resizeShell are checked straight after the call. Identity matters as much as
 * state: several checks compare widget pointers to prove that a page was moved and not rebuilt.
 */
#include "app/features/shell/app_shell.h"
#include "app/features/shell/brand_bar.h"
#include "app/features/shell/narrow_shell.h"
#include "app/features/shell/session_body.h"
#include "app/features/shell/session_pane.h"
#include "app/features/shell/session_tabs.h"
#include "tests/features/shell/shell_test_support.h"
#include "virel_design/src/controls/icon_button.h"
#include "virel_design/src/controls/resizable_split.h"

#include <QAbstractButton>
#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

// True only when the widget sits inside the ancestor and is really on screen. The containment test
// rejects a page left in the other layout, isVisibleTo rejects one hidden anywhere below the
// window, and the last term requires the ancestor itself to be showing. A null argument gives
// false.
bool shownIn(const QWidget* widget, const QWidget* ancestor) {
    return widget && ancestor && ancestor->isAncestorOf(widget) && widget->isVisibleTo(ancestor->window()) &&
           ancestor->isVisible();
}

class AppShellTest : public ShellTest {};

TEST_F(AppShellTest, WidthChoosesTheLayout) {
    struct Case {
        int width;
        bool wide;
    };
    // 900 and 899 pin the boundary: 900 itself is still wide.
    const Case cases[] = {{1280, true}, {900, true}, {899, false}, {600, false}, {320, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        AppShell& s = showShell(QSize(c.width, 720));
        EXPECT_EQ(s.isWide(), c.wide);
        if (c.wide) {
            ASSERT_TRUE(s.split());
            EXPECT_TRUE(s.split()->isVisible());
            EXPECT_TRUE(s.brandBar());
            EXPECT_TRUE(s.split()->isAncestorOf(s.assetsPage()));
            EXPECT_TRUE(s.split()->isAncestorOf(s.sessionArea()));
            // The unused layout may be missing or merely hidden, and both are accepted. The narrow
            // branch treats the split the same way.
            EXPECT_FALSE(s.narrowShell() && s.narrowShell()->isVisible()) << "no bottom navigation";
            EXPECT_DOUBLE_EQ(s.split()->requestedLeading(), 340);
        } else {
            ASSERT_TRUE(s.narrowShell());
            EXPECT_TRUE(s.narrowShell()->isVisible());
            EXPECT_TRUE(s.narrowShell()->navigationBar()->isVisible());
            EXPECT_FALSE(s.split() && s.split()->isVisible());
            EXPECT_TRUE(shownIn(s.assetsPage(), s.narrowShell()));
            EXPECT_EQ(s.narrowShell()->destination(0)->text(), QStringLiteral("资产"));
            EXPECT_EQ(s.narrowShell()->destination(1)->text(), QStringLiteral("会话"));
            EXPECT_EQ(s.narrowShell()->destination(2)->text(), QStringLiteral("设置"));
            EXPECT_EQ(s.narrowShell()->createButton()->toolTip(), QStringLiteral("新建资产"));
            EXPECT_EQ(s.narrowShell()->lockButton()->toolTip(), QStringLiteral("锁定"));
        }
        // Dropping the shell makes every width a first build and not a resize, which the next test
        // covers separately.
        shell.reset();
        drainEvents();
    }
}

TEST_F(AppShellTest, ResizingAcrossTheBoundaryKeepsEveryScreenAndTheAssetsPage) {
    AppShell& s = showShell(QSize(1280, 720));
    openSession(QStringLiteral("web"), SessionKind::ssh);
    openSession(QStringLiteral("files"), SessionKind::sftp);
    openSession(QStringLiteral("db"), SessionKind::postgres);
    // A copy of the list as it stands now, to compare with the shell's own list after each resize.
    const QList<SessionPane*> panes = s.sessionBody()->panes();
    ASSERT_EQ(panes.size(), 3);
    QList<QWidget*> screens;
    for (SessionPane* pane : panes) screens.append(pane->screen());
    for (QWidget* screen : screens) ASSERT_TRUE(screen);
    QWidget* assets = s.assetsPage();
    QWidget* area = s.sessionArea();
    // Taken after the three opens, so whatever they logged is part of the baseline and any later
    // entry comes from a resize.
    const QStringList before = log->events;

    // Starting from 1280, each step crosses the boundary: to narrow at 899, wide at 900, narrow at
    // 600 and wide at 1280.
    for (int width : {899, 900, 600, 1280}) {
        SCOPED_TRACE(width);
        resizeShell(QSize(width, 720));
        EXPECT_EQ(s.isWide(), width >= 900);
        EXPECT_EQ(s.assetsPage(), assets);
        EXPECT_EQ(s.sessionArea(), area);
        EXPECT_EQ(s.sessionBody()->panes(), panes);
        for (int i = 0; i < panes.size(); ++i) EXPECT_EQ(panes[i]->screen(), screens[i]);
        EXPECT_EQ(log->events, before) << "no screen was built, destroyed or told anything by a resize";
        // The casts give both branches a common type, as the two layout classes are unrelated
        // pointers to the conditional operator.
        QWidget* layout = s.isWide() ? static_cast<QWidget*>(s.split()) : static_cast<QWidget*>(s.narrowShell());
        // The same session area has to move into whichever layout is in use, not just stay alive
        // in the old one.
        EXPECT_TRUE(layout->isAncestorOf(area));
    }
}

TEST_F(AppShellTest, CollapsingTheAssetsPaneKeepsTheAssetsPage) {
    AppShell& s = showShell(QSize(1280, 720));
    QWidget* assets = s.assetsPage();
    QWidget* collapse = s.split()->handle()->findChild<QWidget*>(QStringLiteral("splitCollapse"));
    ASSERT_TRUE(collapse);
    EXPECT_EQ(collapse->toolTip(), QStringLiteral("收起资源栏"));
    QTest::mouseClick(collapse, Qt::LeftButton);
    drainEvents();
    // The flag is checked in the shell's state as well as in the split, because the state is what
    // carries it through a change of layout.
    EXPECT_TRUE(s.state().collapsed);
    EXPECT_TRUE(s.split()->collapsed());
    EXPECT_FALSE(s.brandBar());
    ASSERT_EQ(s.assetsPage(), assets) << "the page outlives the collapsed pane";
    EXPECT_FALSE(assets->isVisible());

    // Narrow and wide again: the flag is the shell's, so the split comes back collapsed.
    resizeShell(QSize(700, 720));
    // The collapsed flag applies to the split only: the narrow layout shows the assets page
    // although the flag is still set.
    EXPECT_TRUE(assets->isVisible());
    resizeShell(QSize(1280, 720));
    EXPECT_TRUE(s.split()->collapsed());
    EXPECT_FALSE(assets->isVisible());

    QWidget* expand = s.split()->collapsedStrip()->findChild<QWidget*>(QStringLiteral("splitExpand"));
    ASSERT_TRUE(expand);
    EXPECT_EQ(expand->toolTip(), QStringLiteral("展开资源栏"));
    QTest::mouseClick(expand, Qt::LeftButton);
    drainEvents();
    EXPECT_FALSE(s.state().collapsed);
    // The bar is fetched again because brandBar() returned null while the pane was collapsed, so a
    // pointer kept from before could not be relied on.
    ASSERT_TRUE(s.brandBar());
    EXPECT_EQ(s.assetsPage(), assets);
    EXPECT_TRUE(shownIn(assets, s.split()));
}

TEST_F(AppShellTest, BrandBarActions) {
    AppShell& s = showShell(QSize(1280, 720));
    BrandBar* bar = s.brandBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->createButton()->toolTip(), QStringLiteral("新建"));
    EXPECT_EQ(bar->settingsButton()->toolTip(), QStringLiteral("设置"));
    EXPECT_EQ(bar->lockButton()->toolTip(), QStringLiteral("锁定"));
    for (design::IconButton* button : {bar->createButton(), bar->settingsButton(), bar->lockButton()}) {
        EXPECT_GE(button->width(), 40);
        EXPECT_GE(button->height(), 40);
        EXPECT_EQ(button->iconSize(), 18);
    }

    // The settings dialog holds the settings page, within 480 px and 88 % of the window's height.
    QTest::mouseClick(bar->settingsButton(), Qt::LeftButton);
    drainEvents();
    // A QPointer, so that the end of the test can tell a deleted dialog from one that is only
    // hidden.
    QPointer<QDialog> dialog = s.settingsDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    QWidget* page = dialog->findChild<QWidget*>(QStringLiteral("testSettingsPage"));
    ASSERT_TRUE(page);
    QWidget* card = page->parentWidget();
    EXPECT_LE(card->width(), 480);
    // 0.88 * 720 is 633.6, which the cast cuts to 633, so the card may be at most 633 px high.
    EXPECT_LE(card->height(), static_cast<int>(0.88 * 720));
    // This margin also serves the click below: with the card starting at x = 24 or further right,
    // a press at (5, 5) is outside it.
    EXPECT_GE(card->geometry().left(), 24);

    // A press beside the card closes it.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    drainEvents();
    EXPECT_FALSE(dialog) << "closed and deleted";
}

TEST_F(AppShellTest, NarrowLayoutFollowsNewSessionsOnlyFromTheAssetsTab) {
    AppShell& s = showShell(QSize(600, 900));
    NarrowShell* narrow = s.narrowShell();
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->selectedTab(), 0);

    // Opening a session from the assets tab shows the sessions tab.
    auto first = openSession(QStringLiteral("web"));
    EXPECT_EQ(narrow->selectedTab(), 1);
    // The state has to agree with the visible tab, since it is the shell's own record of the
    // selection.
    EXPECT_EQ(s.state().narrowTab, 1);

    // From the settings tab the shell does not switch.
    QTest::mouseClick(narrow->destination(2), Qt::LeftButton);
    EXPECT_EQ(narrow->selectedTab(), 2);
    openSession(QStringLiteral("db"), SessionKind::mysql, LiveSessionStatus::connecting);
    // The new session arrived while settings was selected, so the user is not pulled away from
    // that page.
    EXPECT_EQ(narrow->selectedTab(), 2);

    // Back on the assets tab, a status change is no navigation.
    QTest::mouseClick(narrow->destination(0), Qt::LeftButton);
    EXPECT_EQ(narrow->selectedTab(), 0);
    // Run from the assets tab on purpose: it is the tab from which a new session does switch, so
    // staying here shows that a status change is not taken for one.
    manager->setStatus(manager->sessions().last()->id, LiveSessionStatus::error, QStringLiteral("refused"));
    drainEvents();
    EXPECT_EQ(narrow->selectedTab(), 0);
    // A close is none either (the counter stays).
    manager->close(manager->sessions().last()->id);
    drainEvents();
    EXPECT_EQ(narrow->selectedTab(), 0);

    // An activation is.
    manager->activate(first->id);
    // This session was opened long before, so the switch that follows comes from the activation
    // and not from a new session.
    drainEvents();
    EXPECT_EQ(narrow->selectedTab(), 1);
    EXPECT_TRUE(shownIn(s.sessionArea(), narrow));
}

// The taller 48 px needs both an open session and a window wider than it is high; otherwise the
// height is 46.
TEST_F(AppShellTest, TabHeightFollowsTheWindowOrientation) {
    AppShell& s = showShell(QSize(1280, 720));
    EXPECT_EQ(s.sessionTabs()->height(), 46) << "no session";
    openSession(QStringLiteral("web"));
    EXPECT_EQ(s.sessionTabs()->height(), 48);
    resizeShell(QSize(600, 900));
    EXPECT_EQ(s.sessionTabs()->height(), 46);
    // At 1000 px the shell is in its wide layout, yet the height is 46, so it follows the window's
    // orientation and not the choice of layout. One more pixel of width, in the next step, is
    // enough to change it.
    resizeShell(QSize(1000, 1000));
    EXPECT_EQ(s.sessionTabs()->height(), 46) << "a square window is not landscape";
    resizeShell(QSize(1001, 1000));
    EXPECT_EQ(s.sessionTabs()->height(), 48);
}

}  // namespace
}  // namespace virel::test
