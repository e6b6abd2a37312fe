// The SSH screen over a live shell of the test sshd, driven by real key, mouse and input-method events: what
// bash receives and shows, the metrics panel (polling the same host) in both layouts, across resizes, setting
// changes and a new handle, the end of the shell, and grabs in the three appearances.

#include "app/application/sessions/live_session.h"
#include "app/application/sessions/ssh_terminal_handle.h"
#include "app/core/di/provider_container.h"
#include "app/core/settings/settings_providers.h"
#include "app/features/ssh/host_metrics_panel.h"
#include "app/features/ssh/host_metrics_panel_header.h"
#include "app/features/ssh/host_metrics_panel_ring.h"
#include "app/features/ssh/host_metrics_panel_sample_view.h"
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

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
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
        for (const std::shared_ptr<SshTerminalHandle>& h : {handle, replacement}) {
            if (h) h->dispose();
        }
        handle.reset();
        replacement.reset();
        assistantFor.reset();
        SshAdapterTest::TearDown();
    }
    // A handle on a shell of its own connection, as the session manager makes one.
    std::shared_ptr<SshTerminalHandle> openHandle() {
        SshConnectionResult r = connectKeyUser();
        std::unique_ptr<SshShell> shell = await(adapter->openShell(r.client));
        return std::make_shared<SshTerminalHandle>(r.client, r.fingerprint, env.host, 2000, env.port, std::move(shell),
                                                   env.keyUser);
    }
    // The screen with its real metrics panel, which probes the test sshd through the handle's connection.
    void openScreen(QSize size = {1000, 600}, design::VirelAppearance appearance = design::VirelAppearance::dark,
                    QWidget* window = nullptr) {
        theme.setAppearance(appearance, false);
        handle = openHandle();
        SshSessionView::Options options;
        options.delayedCall = timeline.delayedCall();
        options.openAssistant = [this](QWidget*, std::shared_ptr<SshTerminalHandle> h) -> QCoro::Task<void> {
            assistantFor = h;
            co_return;
        };
        // Every reading of the Enter throttle's clock is 100 ms after the last: typed commands never collide.
        options.terminal.clock = [this] { return enterClock += 100ms; };
        options.terminal.modifiers = [this] { return held; };
        view = std::make_unique<SshSessionView>(container, sshSession(handle), true, window, options);
        view->resize(size);
        view->show();
        if (window) window->show();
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
    // The prompts counted once the shell waits at an empty prompt. A count taken as soon as the last command's
    // output shows may come before the prompt that follows it, which would then pass for the next one.
    int promptsWhenIdle() {
        const bool idle = waitUntil(
            [&] {
                const QStringList lines = text().split(u'\n');
                for (auto l = lines.crbegin(); l != lines.crend(); ++l) {
                    if (!l->trimmed().isEmpty()) return l->trimmed() == kPrompt.trimmed();
                }
                return false;
            },
            20000);
        EXPECT_TRUE(idle) << text().toStdString();
        return prompts();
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
    // A line of that text wherever it starts: output of a raw terminal (no carriage return) starts mid-line.
    bool hasTrimmedLine(const QString& line) {
        for (const QString& l : text().split(u'\n')) {
            if (l.trimmed() == line) return true;
        }
        return false;
    }
    QString grab(const QString& name) {
        drainEvents();
        return grabToPng(view.get(), name);
    }

    TempAppSupport support;
    ProviderContainer container;
    design::ThemeController theme{design::VirelAppearance::dark};
    ScreenTimeline timeline;
    std::shared_ptr<SshTerminalHandle> handle;
    // The session's next handle, where a test replaces it.
    std::shared_ptr<SshTerminalHandle> replacement;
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
    held = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::keyClick(terminal(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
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
    const int running = promptsWhenIdle();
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

// Each key of the view's shortcuts and the shell's own control keys: what the shell reads (back through od -c,
// with the line discipline out of the way) and what is selected afterwards.
TEST_F(SshSessionViewSshdTest, ShortcutKeysTableAsTheShellReceivesThem) {
    openScreen();
    // Ctrl+A is readline's line start.
    QTest::keyClicks(terminal(), QStringLiteral("cho start-$((2+3))"));
    held = Qt::ControlModifier;
    QTest::keyClick(terminal(), Qt::Key_A, Qt::ControlModifier);
    held = Qt::NoModifier;
    QTest::keyClick(terminal(), Qt::Key_E);
    QTest::keyClick(terminal(), Qt::Key_Return);
    ASSERT_TRUE(shows(QStringLiteral("\nstart-5\n"))) << text().toStdString();

    QClipboard* clipboard = QGuiApplication::clipboard();
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString clipboardBefore;
        bool selectionBefore;
        QString received;  // od -c's bytes, blanks squeezed; "|" between forms either of which is right
        bool selectionAfter;
        QString clipboardAfter;  // empty: the screen's text
    };
    const std::vector<Case> cases = {
        {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, "c1", false, " 001", false, "c1"},
        {"Ctrl+V", Qt::Key_V, Qt::ControlModifier, "c1", true, " 026", true, "c1"},
        {"Ctrl+Shift+A", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, "c1", false, "", true, "c1"},
        {"Ctrl+Shift+C", Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, "c1", true, "", true, ""},
        // Outside bracketed paste (the shell's read has none) a pasted line break goes as a carriage return. Once
        // bash's read has set the terminal to its cbreak mode, the line discipline hands that on as a line feed.
        {"Ctrl+Shift+V", Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, "p\nq", true, " p \\r q| p \\n q", false,
         "p\nq"},
        {"Shift+Insert", Qt::Key_Insert, Qt::ShiftModifier, "ins", true, " i n s", false, "ins"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++run;
        const int before = promptsWhenIdle();
        // The shell reads raw bytes up to a Z and shows them by od, on a line of its own. The key goes once the
        // terminal is raw: before, the line discipline would take Ctrl+V itself.
        typeLine(QStringLiteral("stty raw -echo; echo raw$((1*%1)); IFS= read -r -d Z k; stty sane; "
                                "printf 'got%1[%s]\\n' \"$(printf %s \"$k\" | od -An -c | tr -s ' ')\"")
                     .arg(run));
        ASSERT_TRUE(waitUntil([&] { return hasTrimmedLine(QStringLiteral("raw%1").arg(run)); }, 20000))
            << text().toStdString();
        handle->controller().clear();
        if (c.selectionBefore) handle->controller().selectScreen();
        clipboard->setText(c.clipboardBefore);
        held = c.mods;
        QTest::keyClick(terminal(), c.key, c.mods);
        held = Qt::NoModifier;
        const bool selected = handle->controller().isActive();
        const QString copied = clipboard->text();
        QTest::keyClick(terminal(), 'Z');
        ASSERT_TRUE(waitForPrompts(before + 1)) << text().toStdString();
        bool received = false;
        for (const QString& form : c.received.split(u'|')) {
            received = received || hasTrimmedLine(QStringLiteral("got%1[%2]").arg(run).arg(form));
        }
        EXPECT_TRUE(received) << text().toStdString();
        EXPECT_EQ(selected, c.selectionAfter);
        if (c.clipboardAfter.isEmpty()) {
            EXPECT_TRUE(copied.contains(QStringLiteral("start-5"))) << copied.toStdString();
        } else {
            EXPECT_EQ(copied, c.clipboardAfter);
        }
    }
}

// Another screen took the keys (the SFTP screen's field, a tab): once this session is made active or shown
// again, typed keys reach the shell without a click into the terminal.
TEST_F(SshSessionViewSshdTest, KeysReachTheShellOnceTheSessionIsActiveOrShownAgain) {
    QWidget window;
    window.resize(1000, 640);
    auto* other = new QLineEdit(&window);
    other->setGeometry(0, 600, 1000, 40);
    openScreen(QSize(1000, 600), design::VirelAppearance::dark, &window);
    for (const bool activation : {true, false}) {
        SCOPED_TRACE(activation ? "made active" : "shown again");
        QTest::mouseClick(other, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return other->hasFocus(); }));
        // As the session body does: the screen is told first, then its pane is shown.
        if (activation) view->setActive(false);
        view->hide();
        if (activation) view->setActive(true);
        view->show();
        ASSERT_TRUE(waitUntil([&] { return terminal()->hasFocus(); }));
        const int before = prompts();
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClicks(focused, QStringLiteral("echo focus-$((%1+1))").arg(activation ? 1 : 2));
        QTest::keyClick(focused, Qt::Key_Return);
        ASSERT_TRUE(waitForPrompts(before + 1)) << text().toStdString();
        EXPECT_TRUE(hasLine(QStringLiteral("focus-%1").arg(activation ? 2 : 3))) << text().toStdString();
    }
    view.reset();
}

TEST_F(SshSessionViewSshdTest, MetricsPanelLayoutsActivationAndTheRemoteEnd) {
    openScreen(QSize(1000, 600));
    SessionChrome* chrome = view->chrome();
    EXPECT_TRUE(chrome->metricsButton()->isEnabled());
    EXPECT_EQ(chrome->statusText(), QStringLiteral("已连接"));
    QTest::mouseClick(chrome->metricsButton(), Qt::LeftButton);
    EXPECT_TRUE(view->isMetricsOpen());
    EXPECT_EQ(chrome->metricsButton()->toolTip(), QStringLiteral("关闭"));
    const QPointer<HostMetricsPanel> first = view->metricsPanel();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->interval(), 5s);
    EXPECT_EQ(first->handle(), handle);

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
        ASSERT_EQ(panel, first) << "a new width moves the panel, it does not build another";
        EXPECT_EQ(panel->width(), c.panel);
        EXPECT_EQ(panel->geometry().right(), c.width - 1);
        EXPECT_EQ(panel->geometry().top(), SessionChrome::kHeight);
        EXPECT_EQ(view->metricsVeil() != nullptr, c.overlay);
        EXPECT_EQ(view->backdrop()->width(), c.overlay ? c.width : c.width - c.panel);
    }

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

    // The panel's own close button.
    QTest::mouseClick(view->metricsPanel()->header()->closeButton(), Qt::LeftButton);
    drainEvents();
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

// The panel itself, not a stand-in, at every width the screen gives it: after each resize it lies wholly inside
// the screen at the right edge, as wide as the layout says, and its content follows (rings of 58 px below a
// 280-px body). It once kept the width it was built with, so that it stood off the right edge or left a gap.
TEST_F(SshSessionViewSshdTest, TheOpenPanelTakesTheWidthOfEveryLayoutAcrossResizes) {
    openScreen(QSize(1000, 600));
    QTest::mouseClick(view->chrome()->metricsButton(), Qt::LeftButton);
    const QPointer<HostMetricsPanel> panel = view->metricsPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(waitUntil([&] { return panel->sample().has_value(); }, 20000));
    grab(QStringLiteral("ssh_screen_real_panel_1000"));

    struct Case {
        int width;
        int panel;
        bool overlay;
        int ring;
    };
    const Case cases[] = {
        {800, 272, false, HostMetricsRing::kSmallDiameter},  // 1000 -> 800: narrower beside the terminal
        {639, 360, true, HostMetricsRing::kLargeDiameter},   // across the breakpoint: over the terminal, wider
        {640, 260, false, HostMetricsRing::kSmallDiameter},  // back across it: the narrowest side panel
        {1000, 320, false, HostMetricsRing::kLargeDiameter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        view->resize(c.width, 600);
        drainEvents();
        ASSERT_EQ(view->metricsPanel(), panel.data());
        const QRect g = panel->geometry();
        EXPECT_EQ(g.width(), c.panel);
        EXPECT_EQ(panel->width(), c.panel);
        EXPECT_TRUE(view->rect().contains(g)) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
        EXPECT_EQ(g.right(), c.width - 1);
        EXPECT_EQ(g.top(), SessionChrome::kHeight);
        EXPECT_EQ(g.bottom(), 599);
        EXPECT_EQ(view->metricsVeil() != nullptr, c.overlay);
        // Beside the terminal, the two meet without a gap.
        EXPECT_EQ(view->backdrop()->width(), c.overlay ? c.width : c.width - c.panel);
        // The content right of the 1-px border line fills the panel.
        EXPECT_EQ(panel->header()->width(), c.panel - 1);
        EXPECT_EQ(panel->sampleView()->width(), c.panel - 1);
        EXPECT_EQ(panel->sampleView()->cpuRing()->diameter(), c.ring);
        grab(QStringLiteral("ssh_screen_real_panel_%1").arg(c.width));
    }
    EXPECT_TRUE(panel->sample().has_value());
}

// A rebuild of the screen hands the running panel its new values instead of building another: a new poll
// interval restarts its timer (the next probe one new interval later) and keeps the sample on screen; a new
// handle of the session (a reconnect) drops the sample and probes the new connection at once. A new panel
// would show the spinner again and lose the CPU counters that the next sample's CPU figure needs.
TEST_F(SshSessionViewSshdTest, TheOpenPanelKeepsItsStateWhenTheIntervalOrTheHandleChanges) {
    openScreen(QSize(1000, 600));
    QTest::mouseClick(view->chrome()->metricsButton(), Qt::LeftButton);
    const QPointer<HostMetricsPanel> panel = view->metricsPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(waitUntil([&] { return panel->sample().has_value() && !panel->isBusy(); }, 20000));
    const HostMetrics shown = *panel->sample();
    const int generation = panel->generation();
    const int starts = panel->timerStarts();
    EXPECT_EQ(panel->pollTimer()->interval(), 5000);

    std::shared_ptr<AppSettingsNotifier> settings = container.read(settingsProvider);
    struct Step {
        int setting;
        int timerMs;
        int restarts;  // since the panel was built
    };
    const Step steps[] = {
        {10, 10000, 1},  // a new interval restarts the timer
        {10, 10000, 1},  // the same one leaves it running
        {60, 30000, 2},  // clamped to 30 s
        {45, 30000, 2},  // clamped to the same 30 s: nothing changes
        {1, 3000, 3},    // clamped to 3 s
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.setting);
        settings->update(settings->state().copyWith({.hostMetricsPollSec = step.setting}));
        ASSERT_EQ(view->metricsPanel(), panel.data());
        EXPECT_EQ(panel->interval(), std::chrono::milliseconds(step.timerMs));
        EXPECT_TRUE(panel->pollTimer()->isActive());
        EXPECT_EQ(panel->pollTimer()->interval(), step.timerMs);
        EXPECT_EQ(panel->timerStarts(), starts + step.restarts);
        // No probe at once, and the last sample stays on screen.
        EXPECT_EQ(panel->generation(), generation);
        EXPECT_FALSE(panel->isBusy());
        EXPECT_EQ(panel->body(), HostMetricsPanel::Body::sample);
        ASSERT_TRUE(panel->sample().has_value());
        EXPECT_EQ(panel->sample()->uptimeSeconds, shown.uptimeSeconds);
        EXPECT_EQ(panel->sample()->cpuPercent, shown.cpuPercent);
    }
    // A change of the font size alone leaves the panel alone.
    settings->update(settings->state().copyWith({.terminalFontSize = 15.0}));
    EXPECT_EQ(view->metricsPanel(), panel.data());
    EXPECT_EQ(panel->timerStarts(), starts + 3);
    settings->update(settings->state().copyWith({.hostMetricsPollSec = 30}));
    ASSERT_EQ(panel->timerStarts(), starts + 4);

    // The session's handle is replaced: the screen binds the new one and the same panel polls it at once.
    replacement = openHandle();
    view->setSession(sshSession(replacement));
    EXPECT_EQ(view->handle(), replacement);
    ASSERT_EQ(view->metricsPanel(), panel.data());
    EXPECT_EQ(panel->handle(), replacement);
    EXPECT_FALSE(panel->sample().has_value());
    EXPECT_TRUE(panel->isLoading());
    EXPECT_TRUE(panel->isBusy());
    EXPECT_EQ(panel->generation(), generation + 1);
    // The timer runs on with its interval.
    EXPECT_EQ(panel->timerStarts(), starts + 4);
    EXPECT_EQ(panel->pollTimer()->interval(), 30000);
    ASSERT_TRUE(waitUntil([&] { return panel->sample().has_value(); }, 20000));
    EXPECT_EQ(panel->body(), HostMetricsPanel::Body::sample);
    // The panel still sits at the right edge, over the new terminal.
    EXPECT_EQ(panel->geometry(), QRect(1000 - 320, SessionChrome::kHeight, 320, 600 - SessionChrome::kHeight));
    EXPECT_EQ(view->backdrop()->width(), 1000 - 320);
    grab(QStringLiteral("ssh_screen_real_panel_new_handle"));

    // The same handle again changes nothing.
    view->setSession(sshSession(replacement));
    EXPECT_EQ(panel->generation(), generation + 1);
    EXPECT_TRUE(panel->sample().has_value());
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
