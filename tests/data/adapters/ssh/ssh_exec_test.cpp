#include "app/data/adapters/ssh/ssh_exec.h"
#include "tests/data/adapters/ssh/support/ssh_test_env.h"
#include "tests/support/coro.h"
#include "tests/support/failure_code.h"

#include <QElapsedTimer>
#include <QTest>

namespace virel::test {
namespace {

using std::chrono::milliseconds;

class SshExecTest : public SshAdapterTest {
  protected:
    // A command that runs until its channel or connection goes: cat waits for the end of an input that is
    // never sent.
    static constexpr const char* kRunsUntilClosed = "cat >/dev/null; echo late";

    // Returns once the command that sshExec has just been asked for runs on the server and is being read: the
    // connection's jobs run in order, so a job queued behind its start ends after the start, and the wait for
    // it resumes after the command's own continuation, which queues its first read.
    static void awaitStarted(const std::shared_ptr<SshClient>& client) {
        QFuture<void> behind = client->run([](SshSessionState&) {});
        await(behind);
    }
};

TEST_F(SshExecTest, StandardOutputWholeStandardErrorDroppedLargeOutputCapped) {
    SshConnectionResult r = connectKeyUser();
    struct Case {
        const char* command;
        QByteArray expected;
    };
    const Case cases[] = {
        {"printf 'a\\nb'; echo noise >&2; printf ' c\\n'", "a\nb c\n"},
        {"true", ""},
        // More than the kept output and than one read round: the rest is read and dropped, the command ends.
        {"head -c 3000000 /dev/zero | tr '\\0' x", QByteArray(kSshExecOutputLimit, 'x')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(await(sshExec(r.client, c.command, milliseconds(20000))), c.expected) << c.command;
    }
    r.client->close();
}

TEST_F(SshExecTest, ClosedConnectionFails) {
    SshConnectionResult r = connectKeyUser();
    // Closed while the command runs, and before one starts.
    QCoro::Task<QByteArray> running = sshExec(r.client, kRunsUntilClosed, milliseconds(60000));
    awaitStarted(r.client);
    EXPECT_FALSE(running.isReady());
    r.client->close();
    EXPECT_THROW(await(std::move(running)), std::exception);
    EXPECT_THROW(await(sshExec(r.client, "echo x", milliseconds(60000))), std::exception);
}

TEST_F(SshExecTest, TheShellAnswersWhileACommandWaitsForOutput) {
    SshConnectionResult r = connectKeyUser();
    std::unique_ptr<SshShell> shell = await(adapter->openShell(r.client));
    QByteArray shellOut;
    QObject::connect(shell.get(), &SshShell::stdoutReceived, [&](const QByteArray& b) { shellOut += b; });
    QCoro::Task<QByteArray> sleeping = sshExec(r.client, kRunsUntilClosed, milliseconds(120000));
    awaitStarted(r.client);
    await(shell->write("echo shell-$((6*7))\n"));
    ASSERT_TRUE(waitUntil([&] { return shellOut.contains("shell-42"); }, 20000)) << shellOut.toStdString();
    EXPECT_FALSE(sleeping.isReady());
    shell->close();
    r.client->close();
    EXPECT_THROW(await(std::move(sleeping)), std::exception);
}

// A read of one stream takes in whatever the socket holds for every channel, so a key's echo can land in the
// shell's buffer after the shell looked at it. Without the safety net's wake such an echo never shows: every key
// must come back while a command runs beside the shell and while the last packets of its end arrive.
TEST_F(SshExecTest, EveryKeyTypedAtTheShellEchoesWhileCommandsRunAndEndBesideIt) {
    SshConnectionResult r = connectKeyUser();
    r.client->wakeSignal()->safetyNetMilliseconds = -1;
    std::unique_ptr<SshShell> shell = await(adapter->openShell(r.client));
    QByteArray seen;
    QObject::connect(shell.get(), &SshShell::stdoutReceived, [&](const QByteArray& b) { seen += b; });
    // The terminal echoes each key as it comes, and cat takes it in without answering.
    await(shell->write("stty -icanon; echo ready-$((6*7)); exec cat >/dev/null\n"));
    ASSERT_TRUE(waitUntil([&] { return seen.contains("ready-42"); })) << seen.toStdString();

    int keys = 0;
    const auto typeKey = [&] {
        const QByteArray key(1, static_cast<char>('a' + keys++ % 26));
        seen.clear();
        await(shell->write(key));
        return waitUntil([&] { return seen.contains(key); });
    };
    for (int command = 0; command < 40; ++command) {
        QCoro::Task<QByteArray> running = sshExec(r.client, "seq 1 3000", milliseconds(60000));
        while (!running.isReady()) ASSERT_TRUE(typeKey()) << "key " << keys << " beside command " << command;
        for (int i = 0; i < 30; ++i) ASSERT_TRUE(typeKey()) << "key " << keys << " after command " << command;
        EXPECT_TRUE(await(std::move(running)).endsWith("3000\n")) << "command " << command;
    }
    shell->close();
    r.client->close();
}

// sshd counts the session of a running command against MaxSessions even after the client closed its channel,
// so a command given up at its limit must be stopped on the server too, or it blocks the next ones.
TEST_F(SshExecTest, CommandsStoppedAtTheirLimitLeaveTheirSessionsFree) {
    PrivateSshd server(env);
    server.startWithNewKey({QStringLiteral("MaxSessions=2")});
    SshConnectionResult r = connectKeyUser(server.port());
    // The shell holds one of the two sessions, as in a terminal tab.
    std::unique_ptr<SshShell> shell = await(adapter->openShell(r.client));
    QByteArray shellOut;
    QObject::connect(shell.get(), &SshShell::stdoutReceived, [&](const QByteArray& b) { shellOut += b; });
    // sshd gives a stopped command's session back once it has killed and reaped the command's process, which on
    // a busy machine can come after the next request has been refused (a command that had not yet formed its
    // process group misses the first signals): a command is asked for again, every tenth of a second, until it
    // gets a session. A command left running would hold its session for ten minutes.
    const auto runWhenASessionIsFree = [&](const char* command, milliseconds limit) {
        QElapsedTimer waited;
        waited.start();
        QString code;
        for (;;) {
            code = failureCode(sshExec(r.client, command, limit));
            if (code != QStringLiteral("ssh_channel_failed") || waited.elapsed() > 60000) return code;
            QTest::qWait(100);
        }
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(runWhenASessionIsFree("sleep 600", milliseconds(300)), QStringLiteral("timeout")) << "command " << i;
    }
    EXPECT_EQ(runWhenASessionIsFree("true", milliseconds(20000)), QString());
    // The shell lived through it all.
    await(shell->write("echo shell-$((6*7))\n"));
    EXPECT_TRUE(waitUntil([&] { return shellOut.contains("shell-42"); }, 20000)) << shellOut.toStdString();
    EXPECT_FALSE(shell->isFinished());
    shell->close();
    r.client->close();
}

}  // namespace
}  // namespace virel::test
