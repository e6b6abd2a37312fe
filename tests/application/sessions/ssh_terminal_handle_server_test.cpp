// The SSH terminal handle against the test sshd.

#include "app/application/sessions/session_handle.h"
#include "app/application/sessions/session_manager.h"
#include "app/application/sessions/ssh_terminal_handle.h"
#include "tests/application/sessions/fake_session_clock.h"
#include "tests/application/sessions/terminal_text.h"
#include "tests/data/adapters/ssh/support/ssh_test_env.h"
#include "tests/support/coro.h"

#include <QFile>
#include <QTimer>

namespace virel::test {
namespace {

qint64 peakResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

class SshTerminalHandleServerTest : public SshAdapterTest {
  protected:
    std::shared_ptr<SshTerminalHandle> open() {
        SshConnectionResult r = connectKeyUser();
        std::unique_ptr<SshShell> shell = await(adapter->openShell(r.client));
        return std::make_shared<SshTerminalHandle>(r.client, r.fingerprint, env.host, 1000, env.port, std::move(shell),
                                                   env.keyUser);
    }
    // Types a command line and Enter, as a user would. (A paste would not run it: bash turns bracketed-paste
    // mode on at its prompt, and then a pasted line waits for Enter.)
    static void type(SshTerminalHandle& handle, const QString& command) {
        handle.terminal().textInput(command + QStringLiteral("\r"));
    }
    // Waits until the screen or scroll-back shows the text.
    static bool shows(SshTerminalHandle& handle, const QString& text, int limitMs = 20000) {
        return waitUntil([&] { return allText(handle.terminal()).contains(text); }, limitMs);
    }
};

TEST_F(SshTerminalHandleServerTest, BannerBytes) {
    auto handle = open();
    EXPECT_EQ(handle->remoteLabel(),
              env.keyUser + QStringLiteral("@") + env.host + QStringLiteral(":") + QString::number(env.port));
    EXPECT_EQ(handle->fingerprint(), keygenFingerprint(env.hostKeyPub));
    EXPECT_EQ(handle->fingerprintShort(),
              handle->fingerprint().left(12) + QChar(0x2026) + handle->fingerprint().right(8));
    // The banner is on screen before any output of the shell, cell by cell as its exact bytes draw it.
    const QByteArray expected = "\x1b[38;2;91;184;255mConnected\x1b[0m  \x1b[1m" + handle->remoteLabel().toUtf8() +
                                "\x1b[0m\r\n\x1b[38;2;154;173;192mhost key\x1b[0m  \x1b[38;2;61;220;151m" +
                                handle->fingerprintShort().toUtf8() + "\x1b[0m\r\n";
    TerminalModel reference(120, 40, 500);
    reference.write(expected);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 120; ++col) {
            const TerminalCell& ours = handle->terminal().screenRow(row).cell(col);
            const TerminalCell& theirs = reference.screenRow(row).cell(col);
            ASSERT_TRUE(ours.ch == theirs.ch && ours.fg == theirs.fg && ours.attrs == theirs.attrs)
                << "row " << row << " column " << col;
        }
    }
    EXPECT_EQ(handle->terminal().cursor().row, 2);
    EXPECT_EQ(handle->terminal().cursor().column, 0);
    EXPECT_EQ(handle->terminal().screenRow(0).cell(0).fg, TerminalColor::fromRgb(91, 184, 255));
    EXPECT_TRUE(handle->terminal().screenRow(0).cell(11).attrs & cellattr::bold);
    handle->dispose();
}

TEST_F(SshTerminalHandleServerTest, ExitWritesOneDisconnectedLineAndCallsOnChangedOnce) {
    auto handle = open();
    int changes = 0;
    handle->setOnChanged([&] { ++changes; });
    // The session manager hears of it too, through a listener of its own, so that the tab shows it closed.
    int notified = 0;
    SessionManager manager{SessionManagerOptions{std::make_shared<FakeSessionClock>(), {}}};
    Asset asset;
    asset.id = QStringLiteral("web");
    asset.type = AssetType::host;
    auto session = manager.open(asset, SessionKind::ssh);
    manager.setStatus(session->id, LiveSessionStatus::ready, std::nullopt, handle);
    QObject::connect(&manager, &SessionManager::changed, [&] { ++notified; });
    type(*handle, QStringLiteral("echo ready-$((6*7))"));
    ASSERT_TRUE(shows(*handle, QStringLiteral("ready-42"))) << allText(handle->terminal()).toStdString();
    // A pasted command waits for Enter in bracketed-paste mode.
    handle->pasteInput(QStringLiteral("exit"));
    EXPECT_TRUE(handle->terminal().keyInput(TerminalKey::enter, false, false, false));
    ASSERT_TRUE(waitUntil([&] { return handle->isRemoteClosed(); }, 20000))
        << allText(handle->terminal()).toStdString();
    ASSERT_TRUE(shows(*handle, QStringLiteral("Disconnected")));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(isEndedSessionHandle(session->handle));
    EXPECT_EQ(session->status, LiveSessionStatus::ready);
    handle->pasteInput(QStringLiteral("echo late\n"));
    handle->terminal().resize(100, 30);
    EXPECT_EQ(handle->pendingOutputBytes(), 0);
    const QString text = allText(handle->terminal());
    EXPECT_EQ(text.count(QStringLiteral("Disconnected")), 1);
    EXPECT_FALSE(text.contains(QStringLiteral("late")));
    EXPECT_EQ(changes, 1);
    manager.closeAll();
    EXPECT_TRUE(handle->isDisposed());
    EXPECT_EQ(changes, 1);
}

TEST_F(SshTerminalHandleServerTest, AfterDisposeNothingIsWritten) {
    auto handle = open();
    int changes = 0;
    handle->setOnChanged([&] { ++changes; });
    type(*handle, QStringLiteral("echo up-$((6*7))"));
    ASSERT_TRUE(shows(*handle, QStringLiteral("up-42")));
    const QString before = allText(handle->terminal());
    handle->dispose();
    EXPECT_TRUE(handle->client()->isClosed());
    handle->dispose();  // a second dispose does nothing
    handle->pasteInput(QStringLiteral("echo late\n"));
    // The connection's end (its shell finishing) reaches no one.
    await(handle->client()->closed());
    drainEvents();
    EXPECT_EQ(allText(handle->terminal()), before);
    EXPECT_FALSE(handle->isRemoteClosed());
    EXPECT_EQ(changes, 0);
}

TEST_F(SshTerminalHandleServerTest, ACharacterSplitBetweenReadsShowsWhole) {
    auto handle = open();
    // The shell prints the character's first two bytes, then waits for a line (not echoed) before the last
    // one: the test sends it only once the first part is on screen, so the halves come in separate reads.
    type(*handle,
         QStringLiteral("stty -echo; printf 'B%s\\344\\270' $((6*7)); read -r _; printf '\\255Z\\n'; stty echo"));
    ASSERT_TRUE(shows(*handle, QStringLiteral("B42"))) << allText(handle->terminal()).toStdString();
    handle->terminal().textInput(QStringLiteral("\r"));
    ASSERT_TRUE(shows(*handle, QStringLiteral("B42中Z"))) << allText(handle->terminal()).toStdString();
    EXPECT_FALSE(allText(handle->terminal()).contains(QChar(0xFFFD)));
    handle->dispose();
}

// Bytes from the host that froze the program (a repeat before any glyph and after a zero-width one) or crashed
// it inside libvterm (a control sequence opened past a byte scan, with too many parameters; a character cut
// short by a control): the terminal keeps answering and the next prompt takes the next command.
TEST_F(SshTerminalHandleServerTest, HostileBytesLeaveTheTerminalAnswering) {
    auto handle = open();
    type(*handle,
         QStringLiteral("stty -echo; printf '\\033[5b\\342\\200\\213\\033[9b\\033\\200[;;;;;;;;;;;;;;;;;;;;;;;;31m"
                        "\\342\\202\\rX\\n'; stty echo; echo after-$((6*7))"));
    ASSERT_TRUE(shows(*handle, QStringLiteral("after-42"))) << allText(handle->terminal()).toStdString();
    type(*handle, QStringLiteral("echo again-$((6*7))"));
    ASSERT_TRUE(shows(*handle, QStringLiteral("again-42"))) << allText(handle->terminal()).toStdString();
    handle->dispose();
}

TEST_F(SshTerminalHandleServerTest, ResizeReachesTheShell) {
    auto handle = open();
    handle->terminal().resize(100, 30);
    type(*handle, QStringLiteral("stty size; echo sized-$((6*7))"));
    ASSERT_TRUE(shows(*handle, QStringLiteral("sized-42"))) << allText(handle->terminal()).toStdString();
    EXPECT_TRUE(allText(handle->terminal()).contains(QStringLiteral("\n30 100\n")));
    handle->dispose();
}

// A flood of output never piles up in front of the terminal: the shell reads on only while no more than 256 KiB
// of what came wait in the handle, and the event loop keeps turning meanwhile.
TEST_F(SshTerminalHandleServerTest, FloodStaysUnderAMemoryCeiling) {
    auto handle = open();
    qsizetype mostPending = 0;
    int turns = 0;
    QTimer sampler;
    sampler.setInterval(0);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        ++turns;
        mostPending = std::max(mostPending, handle->pendingOutputBytes());
    });
    sampler.start();
    const qint64 peakBefore = peakResidentKiB();
    // A sanitizer build reads output many times slower; a quarter of the flood still takes many rounds, and the
    // memory ceiling is not checked there.
    const bool sanitized = qEnvironmentVariable("VIREL_SANITIZED") == QStringLiteral("1");
    const qint64 floodBytes = sanitized ? 8 * 1024 * 1024 : 32 * 1024 * 1024;
    type(*handle, QStringLiteral("yes | head -c %1; echo flood-done-$((6*7))").arg(floodBytes));
    ASSERT_TRUE(shows(*handle, QStringLiteral("flood-done-42"), 240000));
    sampler.stop();
    // One round is at most 1 MiB from each stream.
    EXPECT_LE(mostPending, 2 * 1024 * 1024 + 4096);
    EXPECT_GT(turns, 50);
    // A sanitizer's quarantine of freed memory alone passes any such ceiling; the bound above still holds there.
    if (!sanitized) {
        EXPECT_LT(peakResidentKiB() - peakBefore, 96 * 1024) << "peak resident memory grew too much";
    }
    EXPECT_LE(handle->terminal().scrollbackLength(), 1000);
    handle->dispose();
}

TEST_F(SshTerminalHandleServerTest, SessionHandlesDisposeTheirConnections) {
    auto terminal = open();
    SshConnectionResult r = connectKeyUser();
    auto sftp = std::make_shared<SftpSessionHandle>(r.client, await(SftpChannel::open(r.client)));
    disposeSessionHandle(SessionHandle(terminal));
    disposeSessionHandle(SessionHandle(sftp));
    EXPECT_TRUE(terminal->isDisposed());
    EXPECT_TRUE(sftp->isClosed());
    EXPECT_TRUE(terminal->client()->isClosed());
    EXPECT_TRUE(sftp->client()->isClosed());
}

TEST_F(SshTerminalHandleServerTest, ItsHealthCheckAnswersTrueWhileLiveAndFalseOnceDisposed) {
    auto handle = open();
    ASSERT_FALSE(handle->isRemoteClosed());
    for (const bool light : {true, false}) EXPECT_TRUE(await(pingSessionHandle(handle, light))) << light;
    // The manager's own check of a ready tab over it.
    SessionManager manager{SessionManagerOptions{std::make_shared<FakeSessionClock>(), {}}};
    Asset asset;
    asset.id = QStringLiteral("web");
    asset.type = AssetType::host;
    auto session = manager.open(asset, SessionKind::ssh);
    manager.setStatus(session->id, LiveSessionStatus::ready, std::nullopt, handle);
    await(manager.probeSession(session->id));
    EXPECT_EQ(session->status, LiveSessionStatus::ready);

    // Disposed, its shell has not gone from the server's side, yet it is of no more use.
    handle->dispose();
    ASSERT_FALSE(handle->isRemoteClosed());
    for (const bool light : {true, false}) EXPECT_FALSE(await(pingSessionHandle(handle, light))) << light;
    // An ended terminal is no failure: the session keeps its screen, and is not reused by the next open.
    EXPECT_TRUE(isEndedSessionHandle(handle));
    await(manager.probeSession(session->id));
    EXPECT_EQ(session->status, LiveSessionStatus::ready);
    EXPECT_FALSE(session->error.has_value());
    EXPECT_EQ(manager.findReusable(asset.id, SessionKind::ssh), nullptr);
    manager.closeAll();
}

}  // namespace
}  // namespace virel::test
