// The shell as a user sees it, grabbed to <build>/screens/ in every appearance, wide and narrow, with no
// session and with four (connecting, ready, failed, and one beyond the three most recent).

#include "app/features/shell/app_shell.h"
#include "app/features/shell/narrow_shell.h"
#include "app/features/shell/session_tabs.h"
#include "tests/features/shell/shell_test_support.h"
#include "tests/support/screen/screen_grab.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/theme_controller.h"

#include <gtest/gtest.h>

namespace virel::test {
namespace {

using design::VirelAppearance;

class AppShellPngTest : public ShellTest {
  protected:
    // The order matters: legacy-box is opened first, so it is the one that falls outside the three
    // most recent. Activating the failed session, which is already among those three, leaves that
    // unchanged.
    void openFour() {
        openSession(QStringLiteral("legacy-box"), SessionKind::ssh);
        auto failed = openSession(QStringLiteral("orders-primary"), SessionKind::postgres, LiveSessionStatus::error,
                                  QStringLiteral("FATAL: password authentication failed for user \"report\""));
        openSession(QStringLiteral("cache"), SessionKind::redis, LiveSessionStatus::connecting);
        openSession(QStringLiteral("uploads"), SessionKind::sftp);
        // Brings the failed session to the front, so that the grab is taken with it active and not
        // the last one opened.
        manager->activate(failed->id);
        drainEvents();
    }
};

TEST_F(AppShellPngTest, EveryAppearanceWideAndNarrow) {
    struct Layout {
        const char* name;
        QSize size;
    };
    const Layout layouts[] = {{"wide", QSize(1280, 720)}, {"narrow", QSize(600, 900)}};
    const std::pair<VirelAppearance, const char*> appearances[] = {
        {VirelAppearance::dark, "dark"}, {VirelAppearance::soft, "soft"}, {VirelAppearance::light, "light"}};
    for (const auto& [appearance, appearanceName] : appearances) {
        // Lives for one pass of the outer loop: both layouts are grabbed under it, and it is
        // destroyed before the next appearance gets its own.
        design::ThemeController theme(appearance);
        for (const Layout& layout : layouts) {
            SCOPED_TRACE(std::string(appearanceName) + " " + layout.name);
            AppShell& s = showShell(layout.size);
            // For the dark wide pass this gives "shell_dark_wide", to which "_empty" and
            // "_sessions" are added, so no grab overwrites another.
            const QString base = QStringLiteral("shell_%1_%2")
                                     .arg(QString::fromLatin1(appearanceName), QString::fromLatin1(layout.name));
            EXPECT_FALSE(grabToPng(&s, base + QStringLiteral("_empty")).isEmpty());

            openFour();
            if (s.narrowShell()) {
                // The four opens moved the narrow layout to the sessions tab.
                EXPECT_EQ(s.narrowShell()->selectedTab(), NarrowShell::kSessionsTab);
            }
            // A label may be shortened to respect the upper limit, but it must not be squeezed
            // below its own minimum hint.
            for (SessionTab* tab : s.sessionTabs()->tabs()) {
                EXPECT_LE(tab->labelWidget()->width(), SessionTab::kMaxLabelWidth);
                EXPECT_GE(tab->labelWidget()->width(), tab->labelWidget()->minimumSizeHint().width());
            }
            EXPECT_FALSE(grabToPng(&s, base + QStringLiteral("_sessions")).isEmpty());
            // The shell goes before its sessions, so it does not react to the closing. The manager
            // outlives the pass, and without closeAll the next "_empty" grab would show these four
            // sessions.
            shell.reset();
            manager->closeAll();
            drainEvents();
        }
    }
}

}  // namespace
}  // namespace virel::test
