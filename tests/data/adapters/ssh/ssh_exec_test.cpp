#include "app/data/adapters/ssh/ssh_exec.h"
#include "tests/data/adapters/ssh/support/ssh_test_env.h"
#include "tests/support/coro.h"
#include "tests/support/failure_code.h"

namespace virel::test {
namespace {

using std::chrono::milliseconds;

class SshExecTest : public SshAdapterTest {};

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
    QCoro::Task<QByteArray> running = sshExec(r.client, "sleep 30", milliseconds(60000));
    r.client->close();
    EXPECT_THROW(await(std::move(running)), std::exception);
    EXPECT_THROW(await(sshExec(r.client, "echo x", milliseconds(60000))), std::exception);
}

TEST_F(SshExecTest, TheShellAnswersWhileACommandWaitsForOutput) {
    SshConnectionResult r = connectKeyUser();
    std::unique_ptr<SshShell> shell = await(adapter->openShell(r.client));
    QByteArray shellOut;
    QObject::connect(shell.get(), &SshShell::stdoutReceived, [&](const QByteArray& b) { shellOut += b; });
    QCoro::Task<QByteArray> sleeping = sshExec(r.client, "sleep 30; echo late", milliseconds(120000));
    await(shell->write("echo shell-$((6*7))\n"));
    ASSERT_TRUE(waitUntil([&] { return shellOut.contains("shell-42"); }, 20000)) << shellOut.toStdString();
    EXPECT_FALSE(sleeping.isReady());
    shell->close();
    r.client->close();
    EXPECT_THROW(await(std::move(sleeping)), std::exception);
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
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(failureCode(sshExec(r.client, "sleep 30", milliseconds(300))), QStringLiteral("timeout"))
            << "command " << i;
    }
    EXPECT_EQ(await(sshExec(r.client, "echo ok", milliseconds(20000))), QByteArray("ok\n"));
    // The shell lived through it all.
    await(shell->write("echo shell-$((6*7))\n"));
    EXPECT_TRUE(waitUntil([&] { return shellOut.contains("shell-42"); }, 20000)) << shellOut.toStdString();
    EXPECT_FALSE(shell->isFinished());
    shell->close();
    r.client->close();
}

}  // namespace
}  // namespace virel::test
