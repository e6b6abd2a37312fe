#include "app/application/sessions/ssh_terminal_handle.h"
#include "app/features/ssh/ops_assistant/ops_assistant_dialog.h"
#include "app/features/ssh/ops_assistant/ops_command_tile.h"
#include "app/features/ssh/ops_assistant/ssh_handle_paste_target.h"
#include "tests/data/adapters/ssh/support/ssh_test_env.h"
#include "tests/features/ssh/ops_assistant/ops_assistant_test_support.h"
#include "tests/support/coro.h"
#include "virel_design/src/controls/icon_button.h"

#include <QFile>
#include <QTest>

namespace virel::test {
namespace {

// The text of a terminal line, blanks for empty cells.
QString lineText(const TerminalLine& line) {
    QString text;
    for (int c = 0; c < line.used; ++c) {
        const char32_t ch = line.cell(c).ch;
        if (ch == TerminalCell::kContinuation) continue;
        text += ch == 0 ? QString(QLatin1Char(' ')) : QString::fromUcs4(&ch, 1);
    }
    return text;
}

QStringList screenLines(TerminalModel& terminal) {
    QStringList lines;
    for (int r = 0; r < terminal.rows(); ++r) lines << lineText(terminal.screenRow(r));
    return lines;
}

bool anyLineStartsWith(TerminalModel& terminal, const QString& prefix) {
    for (const QString& line : screenLines(terminal)) {
        if (line.startsWith(prefix)) return true;
    }
    return false;
}

// What the user typed into the recorded shell: the input log without the line that script writes first.
QByteArray typedInput(const QString& log) {
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    const qsizetype header = bytes.indexOf('\n');
    return header < 0 ? QByteArray() : bytes.mid(header + 1);
}

class OpsAssistantSshdTest : public SshAdapterTest {};

// The assistant fills a command into a live shell as one bracketed paste and nothing else: the shell shows it at
// its prompt and runs it only on the user's Enter. The remote shell records every byte it receives (script -I),
// so the test reads what the handle really wrote.
TEST_F(OpsAssistantSshdTest, AFilledInCommandArrivesAsOneBracketedPasteWithoutALineEnd) {
    SshConnectionResult r = connectKeyUser();
    std::unique_ptr<SshShell> shell = await(adapter->openShell(r.client));
    auto handle = std::make_shared<SshTerminalHandle>(r.client, r.fingerprint, env.host, 5000, env.port,
                                                      std::move(shell), env.keyUser);
    TerminalModel& terminal = handle->terminal();
    RemoteFolder folder(env, QStringLiteral("ops-assistant"));
    const QString log = folder.path() + QStringLiteral("/typed.log");
    const QString ready = env.keyUser + QStringLiteral("-ready> ");

    // A bash of its own under script, with a prompt that the typed line does not hold.
    folder.makeFile(QStringLiteral("rc"), QByteArrayLiteral("PS1='\\u-ready> '\n"));
    terminal.textInput(QStringLiteral("exec script -q -f -I %1 -c 'bash --rcfile %2/rc -i'\r").arg(log, folder.path()));
    ASSERT_TRUE(waitUntil([&] { return anyLineStartsWith(terminal, ready); }, 20000))
        << screenLines(terminal).join(u'\n').toStdString();
    ASSERT_EQ(typedInput(log), QByteArray());

    HostWindow host;
    host.show();
    bool ended = false;
    auto run = [](QWidget* parent, std::shared_ptr<SshTerminalHandle> h, bool& ended) -> QCoro::Task<void> {
        QCoro::Task<void> showing = showOpsAssistantDialog(parent, std::move(h));
        co_await std::move(showing);
        ended = true;
    };
    auto running = run(&host, handle, ended);
    OpsAssistantDialog* dialog = host.findChild<OpsAssistantDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
    OpsCommandTile* tile = dialog->tile(QStringLiteral("uname -a"));
    revealInList(tile);
    QTest::mouseClick(tile->pasteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ended; }));

    // Bash switched bracketed paste on at its prompt, so the text arrives framed, and nothing follows it.
    const QByteArray paste = QByteArrayLiteral("\x1b[200~uname -a\x1b[201~");
    ASSERT_TRUE(waitUntil([&] { return typedInput(log).size() >= paste.size(); }, 20000));
    EXPECT_EQ(typedInput(log), paste);
    ASSERT_TRUE(waitUntil([&] { return anyLineStartsWith(terminal, ready + QStringLiteral("uname -a")); }, 20000))
        << screenLines(terminal).join(u'\n').toStdString();
    EXPECT_FALSE(anyLineStartsWith(terminal, QStringLiteral("Linux ")));

    // Only Enter runs it.
    EXPECT_TRUE(terminal.keyInput(TerminalKey::enter, false, false, false));
    ASSERT_TRUE(waitUntil([&] { return anyLineStartsWith(terminal, QStringLiteral("Linux ")); }, 20000))
        << screenLines(terminal).join(u'\n').toStdString();
    EXPECT_EQ(typedInput(log), paste + QByteArrayLiteral("\r"));

    // A disposed handle counts as closed to the assistant.
    SshHandlePasteTarget target(handle);
    EXPECT_FALSE(target.isClosed());
    handle->dispose();
    EXPECT_TRUE(target.isClosed());
}

// A session whose shell has ended takes nothing, and the assistant says so.
TEST_F(OpsAssistantSshdTest, AShellThatEndedIsReportedAsDisconnected) {
    SshConnectionResult r = connectKeyUser();
    std::unique_ptr<SshShell> shell = await(adapter->openShell(r.client));
    auto handle = std::make_shared<SshTerminalHandle>(r.client, r.fingerprint, env.host, 5000, env.port,
                                                      std::move(shell), env.keyUser);
    handle->terminal().textInput(QStringLiteral("exit\r"));
    ASSERT_TRUE(waitUntil([&] { return handle->isRemoteClosed(); }, 20000));

    HostWindow host;
    host.show();
    FakeTimeline timeline;
    OpsAssistantDialog dialog(std::make_shared<SshHandlePasteTarget>(handle), &host, timeline.delayedCall());
    dialog.open();
    ASSERT_TRUE(waitUntil([&] { return dialog.isVisible(); }));
    OpsCommandTile* tile = dialog.tile(QStringLiteral("uname -a"));
    revealInList(tile);
    QTest::mouseClick(tile->pasteButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.flash(), QStringLiteral("会话已断开"));
    EXPECT_TRUE(dialog.isVisible());
    handle->dispose();
}

}  // namespace
}  // namespace virel::test
