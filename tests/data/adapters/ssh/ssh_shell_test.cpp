#include "tests/data/adapters/ssh/support/ssh_test_env.h"
#include "tests/support/coro.h"

namespace virel::test {
namespace {

class SshShellTest : public SshAdapterTest {};

TEST_F(SshShellTest, InteractiveShellWithItsTerminal) {
    SshConnectionResult r = connectKeyUser();
    std::unique_ptr<SshShell> shell = await(adapter->openShell(r.client));
    QByteArray out;
    int finishedSignals = 0;
    QObject::connect(shell.get(), &SshShell::stdoutReceived, [&](const QByteArray& b) { out += b; });
    QObject::connect(shell.get(), &SshShell::stderrReceived, [&](const QByteArray& b) { out += b; });
    QObject::connect(shell.get(), &SshShell::finished, [&] { ++finishedSignals; });

    await(shell->write("echo T=$TERM; stty size\n"));
    ASSERT_TRUE(waitUntil([&] { return out.contains("T=xterm-256color") && out.contains("40 120"); }, 30000))
        << out.toStdString();

    await(shell->resize(100, 30));
    await(shell->write("stty size; echo done-$((6*7))\n"));
    ASSERT_TRUE(waitUntil([&] { return out.contains("30 100") && out.contains("done-42"); }, 30000))
        << out.toStdString();

    // Output keeps flowing while other jobs run on the same connection.
    await(shell->write("head -c 3000000 /dev/zero | tr '\\0' x | wc -c; exit\n"));
    ASSERT_TRUE(waitUntil([&] { return shell->isFinished(); }, 20000)) << out.right(300).toStdString();
    EXPECT_TRUE(out.contains("3000000"));
    drainEvents();
    EXPECT_EQ(finishedSignals, 1);
    EXPECT_THROW(await(shell->write("late\n")), std::exception);
    r.client->close();
}

TEST_F(SshShellTest, ClosingTheConnectionEndsTheShell) {
    SshConnectionResult r = connectKeyUser();
    std::unique_ptr<SshShell> shell = await(adapter->openShell(r.client));
    r.client->close();
    EXPECT_THROW(await(shell->write("x")), std::exception);
    EXPECT_TRUE(waitUntil([&] { return ownConnectionsTo(env.port) == 0; }, 30000));
}

}  // namespace
}  // namespace virel::test
