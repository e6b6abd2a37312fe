// The SSH screen over a live shell of the test sshd, driven by real key, mouse and input-method events: what
// bash receives and shows, the metrics panel's layouts, the end of the shell, and grabs in the three
// appearances.

#include "app/application/sessions/live_session.h"
#include "app/application/sessions/ssh_terminal_handle.h"
#include "app/core/di/provider_container.h"
#include "app/features/ssh/session_chrome.h"
#include "app/features/ssh/ssh_session_view.h"
#include "app/features/ssh/terminal_backdrop.h"
#include "tests/application/sessions/terminal_text.h"
#include "tests/data/adapters/ssh/support/ssh_test_env.h"
#include "tests/features/ssh/ssh_screen_test_support.h"
#include "tests/support/coro.h"
#include "tests/support/screen/screen_grab.h"
#include "tests/support/temp_app_support.h"
#include "virel_design/src/theme_controller.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QVariantAnimation>

namespace virel::test {
namespace {

using namespace std::chrono_literals;

const QString kPrompt = QStringLiteral("ready> ");

class SshSessionViewSshdTest : public SshAdapterTest {
  protected:
    void TearDown() override {
        // The screen and the handle go before the fixture waits for every connection to close.
        view.reset();
        if (handle) handle->dispose();
        handle.reset();
        assistantFor.reset();
        SshAdapterTest::TearDown();
    }
    void openScreen(QSize size = {1000, 600}, design::VirelAppearance appearance = design::VirelAppearance::dark) {
        theme.setAppearance(appearance, false);
        SshConnectionResult r = connectKeyUser();
        std::unique_ptr<SshShell> shell = await(adapter->openShell(r.client));
        handle = std::make_shared<SshTerminalHandle>(r.client, r.fingerprint, env.host, 2000, env.port,
                                                     std::move(shell), env.keyUser);
        SshSessionView::Options options;
        options.delayedCall = timeline.delayedCall();
        options.metricsPanel = panelStandIns(&panels);
        options.openAssistant = [this](QWidget*, std::shared_ptr<SshTerminalHandle> h) -> QCoro::Task<void> {
            assistantFor = h;
            co_return;
        };
        // Every reading of the Enter throttle's clock is 100 ms after the last: typed commands never collide.
        options.terminal.clock = [this] { return enterClock += 100ms; };
        options.terminal.modifiers = [this] { return held; };
        view = std::make_unique<SshSessionView>(container, sshSession(handle), true, nullptr, options);
        view->resize(size);
        view->show();
        ASSERT_TRUE(waitUntil([&] { return view->terminalView()->hasFocus(); }));
        // The card out of the way, at once.
        timeline.advance(2200ms);
        QVariantAnimation* a = view->welcomeAnimation();
        if (a->state() == QAbstractAnimation::Running) a->setCurrentTime(a->duration());
        ASSERT_TRUE(waitUntil([&] { return view->welcomeOverlay() == nullptr; }));
        // A prompt that the tests can wait for.
        typeLine(QStringLiteral("PS1='ready> '"));
        ASSERT_TRUE(waitForPrompts(1)) << text().toStdString();
    }
    TerminalView* terminal() { return view->terminalView(); }
    QString text() { return allText(handle->terminal()); }
    // Lines are read without their trailing blanks: a prompt line starts with the prompt's text.
    int prompts() { return static_cast<int>(text().count(QStringLiteral("\n") + kPrompt.trimmed())); }
    bool waitForPrompts(int n) {
        return waitUntil([&] { return prompts() >= n; }, 20000);
    }
    bool shows(const QString& s) {
        return waitUntil([&] { return text().contains(s); }, 20000);
    }
    // Types a line and Enter by key events; text beyond ASCII (which has no keys here) comes as a commit of
    // the input method.
    void typeLine(const QString& line) {
        bool ascii = true;
        for (const QChar c : line) ascii = ascii && c.unicode() < 128;
        if (ascii) {
            QTest::keyClicks(terminal(), line);
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(line);
            QCoreApplication::sendEvent(terminal(), &commit);
        }
        QTest::keyClick(terminal(), Qt::Key_Return);
    }
    bool hasLine(const QString& line) { return text().split(u'\n').contains(line); }
    QString grab(const QString& name) {
        drainEvents();
        return grabToPng(view.get(), name);
    }

    TempAppSupport support;
    ProviderContainer container;
    design::ThemeController theme{design::VirelAppearance::dark};
    ScreenTimeline timeline;
    std::vector<PanelStandIn*> panels;
    std::shared_ptr<SshTerminalHandle> handle;
    std::shared_ptr<SshTerminalHandle> assistantFor;
    std::chrono::steady_clock::time_point enterClock{};
    Qt::KeyboardModifiers held = Qt::NoModifier;
    std::unique_ptr<SshSessionView> view;
};

TEST_F(SshSessionViewSshdTest, KeysPastesAndTheAlternateScreenReachBash) {
    openScreen();
    // A tab expanded by printf lands in the model as blanks to the next tab stop.
    typeLine(QStringLiteral("printf 'a\\tb\\n'"));
    ASSERT_TRUE(waitForPrompts(2)) << text().toStdString();
    EXPECT_TRUE(hasLine(QStringLiteral("a       b"))) << text().toStdString();

    // bash turns bracketed paste on at its prompt: a pasted block waits for Enter.
    const int before = prompts();
    QGuiApplication::clipboard()->setText(QStringLiteral("echo a\necho b"));
    held = Qt::ControlModifier;
    QTest::keyClick(terminal(), Qt::Key_V, Qt::ControlModifier);
    held = Qt::NoModifier;
    ASSERT_TRUE(shows(kPrompt + QStringLiteral("echo a"))) << text().toStdString();
    ASSERT_TRUE(shows(QStringLiteral("echo b"))) << text().toStdString();
    EXPECT_FALSE(hasLine(QStringLiteral("a")));
    EXPECT_EQ(prompts(), before);
    QTest::keyClick(terminal(), Qt::Key_Return);
    ASSERT_TRUE(waitForPrompts(before + 1)) << text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return hasLine(QStringLiteral("a")) && hasLine(QStringLiteral("b")); }, 20000))
        << text().toStdString();

    // A composed commit is typed like keys.
    QInputMethodEvent composing(QStringLiteral("zhong"), {});
    QCoreApplication::sendEvent(terminal(), &composing);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("echo 中文"));
    QCoreApplication::sendEvent(terminal(), &commit);
    QTest::keyClick(terminal(), Qt::Key_Return);
    ASSERT_TRUE(shows(QStringLiteral("\n中文\n"))) << text().toStdString();

    // The alternate screen comes and goes; the primary screen is back as it was.
    typeLine(QStringLiteral("echo before"));
    ASSERT_TRUE(shows(QStringLiteral("\nbefore\n")));
    typeLine(QStringLiteral("printf '\\033[?1049h'; echo $((6*7))inside; printf '\\033[?1049l'; echo done$((1+1))"));
    ASSERT_TRUE(shows(QStringLiteral("\ndone2\n"))) << text().toStdString();
    EXPECT_FALSE(handle->terminal().isAlternateScreen());
    EXPECT_FALSE(text().contains(QStringLiteral("42inside")));
    EXPECT_TRUE(hasLine(QStringLiteral("before")));

    // Ctrl+C ends a command that waits.
    const int running = prompts();
    // The shell's own read, so that no fork is in flight when the interrupt arrives.
    typeLine(QStringLiteral("echo wait$((1+2)); read -r line"));
    ASSERT_TRUE(shows(QStringLiteral("\nwait3")));
    held = Qt::ControlModifier;
    QTest::keyClick(terminal(), Qt::Key_C, Qt::ControlModifier);
    held = Qt::NoModifier;
    ASSERT_TRUE(waitForPrompts(running + 1)) << text().toStdString();

    // exit ends the session: the screen shows it.
    typeLine(QStringLiteral("exit"));
    ASSERT_TRUE(waitUntil([&] { return handle->isRemoteClosed(); }, 20000)) << text().toStdString();
    EXPECT_TRUE(view->isClosed());
    EXPECT_EQ(view->chrome()->statusText(), QStringLiteral("已断开"));
    EXPECT_FALSE(view->closedBanner()->isHidden());
    EXPECT_EQ(terminal()->theme().cursor, design::VirelPalette::dark().textMuted());
}

TEST_F(SshSessionViewSshdTest, MetricsPanelLayoutsActivationAndTheRemoteEnd) {
    openScreen(QSize(1000, 600));
    SessionChrome* chrome = view->chrome();
    EXPECT_TRUE(chrome->metricsButton()->isEnabled());
    EXPECT_EQ(chrome->statusText(), QStringLiteral("已连接"));
    QTest::mouseClick(chrome->metricsButton(), Qt::LeftButton);
    EXPECT_TRUE(view->isMetricsOpen());
    EXPECT_EQ(chrome->metricsButton()->toolTip(), QStringLiteral("关闭"));
    ASSERT_NE(view->metricsPanel(), nullptr);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels.back()->interval, 5s);

    struct Case {
        int width;
        bool overlay;
        int panel;
    };
    for (const Case& c : {Case{1000, false, 320}, Case{800, false, 272}, Case{640, false, 260}, Case{639, true, 360}}) {
        SCOPED_TRACE(c.width);
        view->resize(c.width, 600);
        drainEvents();
        QWidget* panel = view->metricsPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->width(), c.panel);
        EXPECT_EQ(panel->geometry().right(), c.width - 1);
        EXPECT_EQ(panel->geometry().top(), SessionChrome::kHeight);
        EXPECT_EQ(view->metricsVeil() != nullptr, c.overlay);
        EXPECT_EQ(view->backdrop()->width(), c.overlay ? c.width : c.width - c.panel);
    }
    EXPECT_EQ(panels.size(), 1u) << "a new width moves the panel, it does not build another";

    // The dark layer closes the panel.
    QTest::mouseClick(view->metricsVeil(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 200));
    EXPECT_FALSE(view->isMetricsOpen());
    EXPECT_EQ(view->metricsPanel(), nullptr);
    EXPECT_EQ(view->metricsVeil(), nullptr);

    // While the session is not the active one, no panel is built, and it comes back with the activation.
    view->resize(1000, 600);
    QTest::mouseClick(chrome->metricsButton(), Qt::LeftButton);
    ASSERT_NE(view->metricsPanel(), nullptr);
    view->setActive(false);
    EXPECT_EQ(view->metricsPanel(), nullptr);
    EXPECT_TRUE(view->isMetricsOpen());
    view->setActive(true);
    EXPECT_NE(view->metricsPanel(), nullptr);

    // The panel's own close action.
    panels.back()->onClose();
    EXPECT_FALSE(view->isMetricsOpen());
    EXPECT_EQ(view->metricsPanel(), nullptr);

    // The assistant gets the session's handle, and the terminal its focus back.
    QTest::mouseClick(chrome->assistantButton(), Qt::LeftButton);
    EXPECT_EQ(assistantFor, handle);
    EXPECT_TRUE(waitUntil([&] { return terminal()->hasFocus(); }));

    // The shell ends while the panel is open: the panel closes, both buttons turn disabled, the banner shows.
    QTest::mouseClick(chrome->metricsButton(), Qt::LeftButton);
    ASSERT_NE(view->metricsPanel(), nullptr);
    typeLine(QStringLiteral("exit"));
    ASSERT_TRUE(waitUntil([&] { return handle->isRemoteClosed(); }, 20000));
    EXPECT_FALSE(view->isMetricsOpen());
    EXPECT_EQ(view->metricsPanel(), nullptr);
    EXPECT_FALSE(chrome->metricsButton()->isEnabled());
    EXPECT_FALSE(chrome->assistantButton()->isEnabled());
    EXPECT_FALSE(view->closedBanner()->isHidden());
    grab(QStringLiteral("ssh_screen_remote_closed"));
}

// The screen as a user sees it: coloured ls, Chinese text, a selection, a composition, the card and both panel
// layouts, in dark, soft and light.
TEST_F(SshSessionViewSshdTest, Grabs) {
    for (const auto appearance :
         {design::VirelAppearance::dark, design::VirelAppearance::soft, design::VirelAppearance::light}) {
        const QString name = appearance == design::VirelAppearance::dark   ? QStringLiteral("dark")
                             : appearance == design::VirelAppearance::soft ? QStringLiteral("soft")
                                                                           : QStringLiteral("light");
        view.reset();
        if (handle) handle->dispose();
        openScreen(QSize(1000, 600), appearance);
        typeLine(QStringLiteral("clear; ls --color=always -la /usr /etc/ssh | head -20; echo '中文 汉字 テスト ✓'"));
        // The output's last line, then the prompt after it.
        ASSERT_TRUE(waitUntil(
            [&] {
                const QStringList lines = text().split(u'\n');
                const qsizetype at = lines.lastIndexOf(QStringLiteral("中文 汉字 テスト ✓"));
                return at >= 0 && at + 1 < lines.size() && lines[at + 1].startsWith(kPrompt.trimmed());
            },
            20000))
            << text().toStdString();
        drainEvents();
        // A selection over two lines.
        const QPoint from = terminal()->cellRect(1, 4).center().toPoint();
        const QPoint to = terminal()->cellRect(2, 30).center().toPoint();
        QTest::mousePress(terminal(), Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), terminal()->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(terminal(), &move);
        QTest::mouseRelease(terminal(), Qt::LeftButton, Qt::NoModifier, to);
        EXPECT_FALSE(handle->controller().text().isEmpty());
        QInputMethodEvent composing(QStringLiteral("zhong"), {});
        QCoreApplication::sendEvent(terminal(), &composing);
        EXPECT_FALSE(grab(QStringLiteral("ssh_screen_ls_") + name).isEmpty());
        QInputMethodEvent cancel;
        QCoreApplication::sendEvent(terminal(), &cancel);

        QTest::mouseClick(view->chrome()->metricsButton(), Qt::LeftButton);
        EXPECT_FALSE(grab(QStringLiteral("ssh_screen_panel_side_") + name).isEmpty());
        view->resize(600, 600);
        EXPECT_FALSE(grab(QStringLiteral("ssh_screen_panel_overlay_") + name).isEmpty());
    }
}

}  // namespace
}  // namespace virel::test
