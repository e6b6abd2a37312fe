// The SSH screen offscreen over a handle whose shell has gone (a handle without a shell starts remote-closed):
// the invalid-handle notice, the welcome card on a time line the tests move, settings, layouts and the closed
// state, grabbed in the three appearances.

#include "app/features/ssh/ssh_session_view.h"
#include "app/application/sessions/live_session.h"
#include "app/application/sessions/ssh_terminal_handle.h"
#include "app/core/di/provider_container.h"
#include "app/core/settings/settings_providers.h"
#include "app/features/ssh/session_chrome.h"
#include "app/features/ssh/ssh_session_layout.h"
#include "app/features/ssh/terminal_backdrop.h"
#include "app/features/ssh/welcome_card.h"
#include "tests/features/ssh/ssh_screen_test_support.h"
#include "tests/support/coro.h"
#include "tests/support/screen/screen_grab.h"
#include "tests/support/temp_app_support.h"
#include "virel_design/src/controls/fingerprint_label.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/theme_controller.h"

#include <QFontInfo>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

using namespace std::chrono_literals;

std::shared_ptr<SshTerminalHandle> closedHandle(
    const QString& fingerprint = QStringLiteral("SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8")) {
    return std::make_shared<SshTerminalHandle>(nullptr, fingerprint, QStringLiteral("10.0.0.5"), 1000, 22, nullptr,
                                               QStringLiteral("root"));
}

// Holds a shown view together with the container, theme and time line it runs on. Time moves only
// when a test calls timeline.advance() or finishAnimation(), so the card's timer and its fades can
// be checked to the millisecond without waiting.
struct Screen {
    explicit Screen(SessionHandle handle, QSize size = {1000, 640}, bool active = true) {
        // Comes before the view is built, so that the fade-in it starts is already under the
        // test's driver.
        timeline.driveAnimations(animations);
        SshSessionView::Options options;
        // The view's delayed calls go to the time line: advance() makes them due and
        // pendingCount() tells how many still wait.
        options.delayedCall = timeline.delayedCall();
        view = std::make_unique<SshSessionView>(container, sshSession(std::move(handle)), active, nullptr, options);
        view->resize(size);
        view->show();
        drainEvents();
    }
    // Lets the running card animation end at once.
    void finishAnimation() {
        QVariantAnimation* a = view->welcomeAnimation();
        // Jumping to the full duration ends the animation in this call. It works for the way out
        // too, because that is a run towards 0 with its own duration and not a backward one. A
        // stopped animation is left as it is.
        if (a->state() == QAbstractAnimation::Running) a->setCurrentTime(a->duration());
        drainEvents();
    }

    TempAppSupport support;
    ProviderContainer container;
    design::ThemeController theme{design::VirelAppearance::dark};
    TestAnimationDriver animations;
    ScreenTimeline timeline;
    // Declared last, so it is destroyed first, while the container, theme and time line it uses
    // still exist.
    std::unique_ptr<SshSessionView> view;
};

TEST(SshSessionViewTest, WithoutATerminalHandleOnlyTheNoticeShows) {
    // An empty handle is not an error for the constructor: the view comes up with the notice in
    // place of the chrome, terminal and card, and their accessors return null.
    Screen s{SessionHandle{}};
    ASSERT_NE(s.view->invalidNotice(), nullptr);
    EXPECT_EQ(s.view->invalidNotice()->text(), QStringLiteral("SSH 会话句柄无效，请关闭后重连"));
    EXPECT_EQ(s.view->chrome(), nullptr);
    EXPECT_EQ(s.view->terminalView(), nullptr);
    EXPECT_EQ(s.view->welcomeOverlay(), nullptr);
    grabToPng(s.view.get(), QStringLiteral("ssh_screen_invalid_handle"));

    // A rebuild with a terminal handle builds the screen.
    s.view->setSession(sshSession(closedHandle()));
    // The same view object changes over, so pointers into its parts must be fetched again after
    // setSession().
    EXPECT_EQ(s.view->invalidNotice(), nullptr);
    EXPECT_NE(s.view->chrome(), nullptr);
}

TEST(SshSessionViewTest, TheCardLeavesAfter2200MsAndNeverReturns) {
    Screen s{closedHandle()};
    ASSERT_NE(s.view->welcomeOverlay(), nullptr);
    EXPECT_TRUE(s.view->isWelcomeShown());
    EXPECT_EQ(s.view->welcomeAnimation()->duration(), 520);
    // Tests both sides of the limit: at 2199 ms the timer still waits, and 1 ms more makes it due.
    s.timeline.advance(2199ms);
    EXPECT_FALSE(s.view->isWelcomeDismissed());
    s.timeline.advance(1ms);
    // Dismissed and shown are separate states. Dismissed turns true when the way out starts, shown
    // turns false when it has ended, and between the two both are true.
    EXPECT_TRUE(s.view->isWelcomeDismissed());
    // On its way out: the reverse runs for its share of 280 ms, then the overlay lets input through.
    EXPECT_TRUE(s.view->isWelcomeShown());
    // Only an upper bound, as the share depends on how far the card had come in.
    EXPECT_LE(s.view->welcomeAnimation()->duration(), 280);
    EXPECT_EQ(s.view->welcomeAnimation()->endValue().toDouble(), 0.0);
    s.finishAnimation();
    EXPECT_FALSE(s.view->isWelcomeShown());
    EXPECT_EQ(s.view->welcomeOverlay(), nullptr);
    // The timer has fired and the way out has scheduled nothing new.
    EXPECT_EQ(s.timeline.pendingCount(), 0u);

    // Rebinding the same handle leaves it gone.
    s.view->setSession(sshSession(s.view->handle()));
    EXPECT_EQ(s.view->welcomeOverlay(), nullptr);
}

TEST(SshSessionViewTest, EnterDuringTheFadeInDismissesAtOnceAndCancelsTheTimer) {
    Screen s{closedHandle()};
    // 100 ms lies inside both the 520 ms fade-in and the 2200 ms wait, so the click meets a card
    // that is still arriving with its timer pending.
    s.timeline.advance(100ms);
    ASSERT_NE(s.view->welcomeCard(), nullptr);
    design::VirelButton* enter = s.view->welcomeCard()->enterButton();
    EXPECT_EQ(enter->label(), QStringLiteral("进入"));
    QTest::mouseClick(enter, Qt::LeftButton);
    EXPECT_TRUE(s.view->isWelcomeDismissed());
    EXPECT_EQ(s.timeline.pendingCount(), 0u) << "the 2200 ms timer is cancelled";
    s.finishAnimation();
    EXPECT_EQ(s.view->welcomeOverlay(), nullptr);
    // Goes to 5100 ms in all, well past the old deadline, where a timer left behind would show its
    // effect.
    s.timeline.advance(5000ms);
    EXPECT_EQ(s.view->welcomeOverlay(), nullptr);
}

TEST(SshSessionViewTest, EscapeDismissesTheCardOnlyWhenNothingFocusedTookIt) {
    Screen s{closedHandle()};
    // The focused terminal takes Escape for the shell: the card stays.
    s.view->terminalView()->setFocus();
    // Focus may arrive only after events have been processed, so the test waits for it before
    // sending the key.
    ASSERT_TRUE(waitUntil([&] { return s.view->terminalView()->hasFocus(); }));
    // keyClick() delivers to the widget it is given, and a key event that widget ignores goes on
    // to its parent. The card stays only because the terminal accepts Escape, even with its shell
    // gone.
    QTest::keyClick(s.view->terminalView(), Qt::Key_Escape);
    EXPECT_FALSE(s.view->isWelcomeDismissed());
    // With a modifier it is no dismissal either.
    QTest::keyClick(s.view.get(), Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_FALSE(s.view->isWelcomeDismissed());
    // Left unhandled, it reaches the screen.
    s.view->terminalView()->clearFocus();
    QTest::keyClick(s.view.get(), Qt::Key_Escape);
    EXPECT_TRUE(s.view->isWelcomeDismissed());
}

TEST(SshSessionViewTest, FingerprintLinesOnlyWithAFingerprint) {
    for (const QString& fingerprint : {QString(), QStringLiteral("SHA256:abc")}) {
        Screen s{closedHandle(fingerprint)};
        const bool shown = !fingerprint.isEmpty();
        // Without a fingerprint the labels do not exist at all, so code using these accessors has
        // to expect null.
        EXPECT_EQ(s.view->chrome()->fingerprintLabel() != nullptr, shown);
        EXPECT_EQ(s.view->welcomeCard()->fingerprintLabel() != nullptr, shown);
        if (shown) {
            EXPECT_EQ(s.view->chrome()->fingerprintLabel()->text(), fingerprint);
            EXPECT_EQ(s.view->welcomeCard()->fingerprintLabel()->text(), fingerprint);
        }
        // The remote label does not depend on the fingerprint and is checked in both rounds.
        EXPECT_EQ(s.view->chrome()->remoteLabel()->text(), QStringLiteral("root@10.0.0.5:22"));
        EXPECT_EQ(s.view->welcomeCard()->remoteLabel()->text(), QStringLiteral("root@10.0.0.5:22"));
    }
}

// Fingerprints are compared character by character: the short form whole in the chrome and on the card, in a
// fixed-pitch font, at any width that leaves room beside the remote label.
TEST(SshSessionViewTest, FingerprintsShowWholeInAFixedPitchFont) {
    // A new screen for each width, so every layout is a first one and not the result of a resize.
    for (const int width : {1000, 640, 420}) {
        SCOPED_TRACE(width);
        Screen s{closedHandle(), QSize(width, 640)};
        for (design::FingerprintLabel* label :
             {s.view->chrome()->fingerprintLabel(), s.view->welcomeCard()->fingerprintLabel()}) {
            ASSERT_TRUE(label);
            EXPECT_EQ(label->text(), QStringLiteral("SHA256:nThbg…Kw6E5SY8"));
            // A width below the size hint would mean that the layout had squeezed the label. The
            // next check rules out wrapping: at its real width the text must come back as a single
            // line.
            EXPECT_GE(label->width(), label->sizeHint().width()) << "never cut";
            EXPECT_EQ(label->linesFor(label->width()), QStringList{label->text()});
            // QFontInfo describes the font the system really matched, so a fallback to a
            // proportional font fails here even if the requested font was fixed-pitch.
            EXPECT_TRUE(QFontInfo(label->textFont()).fixedPitch())
                << QFontInfo(label->textFont()).family().toStdString();
        }
    }
}

TEST(SshSessionViewTest, AClosedHandleShowsDisconnectedAndDisablesTheButtons) {
    Screen s{closedHandle()};
    SessionChrome* chrome = s.view->chrome();
    EXPECT_TRUE(s.view->isClosed());
    EXPECT_EQ(chrome->statusText(), QStringLiteral("已断开"));
    EXPECT_FALSE(chrome->assistantButton()->isEnabled());
    EXPECT_FALSE(chrome->metricsButton()->isEnabled());
    EXPECT_EQ(chrome->assistantButton()->toolTip(), QStringLiteral("运维助手"));
    EXPECT_EQ(chrome->metricsButton()->toolTip(), QStringLiteral("主机"));
    EXPECT_TRUE(s.view->closedBanner()->isVisible());
    EXPECT_EQ(s.view->closedBannerText()->text(), QStringLiteral("已断开"));
    // The closed state also recolours the terminal's cursor, here with the muted text colour of
    // the dark palette that Screen starts in.
    EXPECT_EQ(s.view->terminalView()->theme().cursor, design::VirelPalette::dark().textMuted());
    // No panel however it is asked for, and a tap no longer takes the focus.
    s.view->setMetricsOpen(true);
    EXPECT_EQ(s.view->metricsPanel(), nullptr);
    // Takes the card through its whole life before the click: the fade-in ends, 3000 ms pass the
    // 2200 ms limit, and the way out ends. Until then the overlay would get the click instead of
    // the terminal.
    s.finishAnimation();
    s.timeline.advance(3000ms);
    s.finishAnimation();
    // Focus is dropped first, so that finding none after the click shows the click did not take
    // it.
    s.view->terminalView()->clearFocus();
    QTest::mouseClick(s.view->terminalView(), Qt::LeftButton);
    EXPECT_FALSE(s.view->terminalView()->hasFocus());
    // The content stays readable: the banner the handle wrote is on screen.
    const TerminalLine* first = s.view->handle()->terminal().line(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->cell(0).ch, U'C');
}

TEST(SshSessionViewTest, TheSettingsSetTheFontAndThePollPeriod) {
    Screen s{closedHandle()};
    EXPECT_DOUBLE_EQ(s.view->terminalView()->fontSize(), 13.0);
    std::shared_ptr<AppSettingsNotifier> settings = s.container.read(settingsProvider);
    // The setting is held between 3 and 30 seconds: 1 becomes 3 and 60 becomes 30, while 3, 5 and
    // 30 pass unchanged.
    const std::vector<std::pair<int, int>> polls = {{1, 3}, {60, 30}, {5, 5}, {3, 3}, {30, 30}};
    for (const auto& [setting, seconds] : polls) {
        // copyWith() changes the one field and keeps the others. The view follows the notifier
        // while it is open, with no rebuild.
        settings->update(settings->state().copyWith({.hostMetricsPollSec = setting}));
        EXPECT_EQ(s.view->metricsInterval(), std::chrono::seconds(seconds)) << setting;
    }
    settings->update(settings->state().copyWith({.terminalFontSize = 15.0}));
    EXPECT_DOUBLE_EQ(s.view->terminalView()->fontSize(), 15.0);
    // The line height follows the font size: 15 gives 18.
    EXPECT_DOUBLE_EQ(s.view->terminalView()->lineHeight(), 18.0);
}

TEST(TerminalBackdropTest, GridEvery28PixelsDrawnAgainOnlyWhenSizeOrColourChange) {
    design::ThemeController theme{design::VirelAppearance::dark};
    TerminalBackdrop backdrop;
    backdrop.resize(100, 60);
    // The positions below are device pixels, so they hold for a device pixel ratio of 1.
    QImage first = backdrop.grab().toImage();
    EXPECT_EQ(backdrop.renderCount(), 1);
    const QRgb ground = design::VirelPalette::dark().background().rgb();
    // Lines at 0, 28, 56, 84 across and 0, 28, 56 down; the ground between them.
    for (int x : {0, 28, 56, 84}) EXPECT_NE(first.pixel(x, 10), ground) << x;
    for (int x : {1, 27, 29, 99}) EXPECT_EQ(first.pixel(x, 10), ground) << x;
    for (int y : {0, 28, 56}) EXPECT_NE(first.pixel(10, y), ground) << y;
    EXPECT_EQ(first.pixel(10, 57), ground);
    backdrop.grab();
    // The second grab paints from the picture already drawn, so the count stays at 1.
    EXPECT_EQ(backdrop.renderCount(), 1);
    backdrop.resize(120, 60);
    backdrop.grab();
    EXPECT_EQ(backdrop.renderCount(), 2);
    theme.setAppearance(design::VirelAppearance::light, false);
    const QImage light = backdrop.grab().toImage();
    EXPECT_EQ(backdrop.renderCount(), 3);
    // Pixel (10, 10) is off the grid in both directions and shows the bare ground of the new
    // palette.
    EXPECT_EQ(light.pixel(10, 10), design::VirelPalette::light().background().rgb());
}

TEST(SshSessionLayoutTest, PanelPlacementTable) {
    struct Case {
        double width;
        bool overlay;
        double panel;
    };
    // The switch to an overlay lies between 639 and 640. Beside the terminal the panel goes from
    // 260 to 320 wide, with 272 at a width of 800. As an overlay it goes from 260 to 360, with 276
    // at 300; at 200 the lower limit wins and the panel is wider than the screen.
    const std::vector<Case> cases = {
        {639, true, 360}, {640, false, 260}, {800, false, 272}, {1000, false, 320}, {300, true, 276}, {200, true, 260},
    };
    for (const Case& c : cases) {
        const SshMetricsLayout layout = SshMetricsLayout::of(true, false, true, c.width);
        EXPECT_TRUE(layout.show);
        EXPECT_EQ(layout.overlay, c.overlay) << c.width;
        EXPECT_DOUBLE_EQ(layout.panelWidth, c.panel) << c.width;
    }
    // Each line flips one of the three flags at a width of 1000, where the panel otherwise shows:
    // any one of them is enough to hide it.
    EXPECT_FALSE(SshMetricsLayout::of(false, false, true, 1000).show);
    EXPECT_FALSE(SshMetricsLayout::of(true, true, true, 1000).show);
    EXPECT_FALSE(SshMetricsLayout::of(true, false, false, 1000).show);
    // The same limits as in the view, here straight from the function; a negative setting ends at
    // 3 as well.
    const std::vector<std::pair<int, int>> polls = {{1, 3}, {60, 30}, {5, 5}, {-4, 3}};
    for (const auto& [setting, seconds] : polls) EXPECT_EQ(metricsPollInterval(setting).count(), seconds);
}

TEST(SshSessionViewTest, GrabsOfTheClosedScreen) {
    // Each appearance needs its own screen, because a dismissed card does not come back.
    for (const auto appearance :
         {design::VirelAppearance::dark, design::VirelAppearance::soft, design::VirelAppearance::light}) {
        Screen s{closedHandle(), QSize(900, 520)};
        // Set after the view is built, so the grabs also depend on the open screen following a
        // theme change.
        s.theme.setAppearance(appearance, false);
        const QString name = appearance == design::VirelAppearance::dark   ? QStringLiteral("dark")
                             : appearance == design::VirelAppearance::soft ? QStringLiteral("soft")
                                                                           : QStringLiteral("light");
        // The fade-in has to end before the first grab, or the card would be caught
        // half-transparent.
        s.finishAnimation();
        drainEvents();
        EXPECT_FALSE(grabToPng(s.view.get(), QStringLiteral("ssh_screen_card_") + name).isEmpty());
        s.timeline.advance(2200ms);
        s.finishAnimation();
        drainEvents();
        EXPECT_FALSE(grabToPng(s.view.get(), QStringLiteral("ssh_screen_closed_") + name).isEmpty());
    }
}

}  // namespace
}  // namespace virel::test
