/*
 * Tests what happens to an adapter's session when it is interrupted, closed or lost, using a real
 * server. Tasks are started without being awaited so that other calls can be made while they are
 * in progress, and a separate admin session observes the server from outside. The log history
 * shows how many connection attempts were made. Together the tests separate three states:
 * reconnecting, which counts as alive; not connected, where calls fail at once; and connected
 * again on a new server process.
 */
#include "tests/data/adapters/postgres/support/pg_test_env.h"
#include "tests/support/coro.h"
#include "tests/support/failure_code.h"
#include "tests/support/log_history.h"

namespace virel::test {
namespace {

// The text of the error a task fails with; "" when it succeeds.
template <typename T>
QString errorOf(QCoro::Task<T> task) {
    // The task's result is dropped, since only success or failure matters. The task is taken by
    // value, so a caller with a named task has to move it in.
    try {
        await(std::move(task));
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return {};
}

const QString kNotConnected = QStringLiteral("Bad state: PostgreSQL not connected");

// Adds two views of a session: its process id as the adapter sees it, and its presence on the
// server as the admin session sees it.
class PostgresInterruptTest : public PostgresAdapterTest {
  protected:
    QString backendPid() {
        // Runs on the adapter's current connection, so a different answer later means a different
        // server session.
        return await(adapter->query(QStringLiteral("SELECT pg_backend_pid()"), std::nullopt, 1)).rows[0][0].toString();
    }
    int sessionsOf(const QString& pid) {
        // Asked through the admin session, because the session being looked for may already be
        // gone.
        return admin->value(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = $1"), {pid}).toInt();
    }
};

TEST_F(PostgresInterruptTest, DropsAtOnceThenReconnectsOnce) {
    // Removes the log lines of the fixture's own connect, which would otherwise be counted along
    // with the reconnect.
    clearLogHistory();
    const QString oldPid = backendPid();
    // A QCoro task begins running when it is called and is only suspended at its first wait, so
    // the connection is already dropped when the next lines run.
    QCoro::Task<void> interrupting = adapter->interrupt();
    // While it reconnects: every operation fails at once, the health check says alive.
    EXPECT_EQ(errorOf(adapter->query(QStringLiteral("SELECT 1"), std::nullopt, 1)), kNotConnected);
    EXPECT_EQ(errorOf(adapter->listSchemas(std::nullopt)), kNotConnected);
    EXPECT_EQ(errorOf(adapter->insertRow(schema, QStringLiteral("t"), {{QStringLiteral("a"), 1}})), kNotConnected);
    EXPECT_TRUE(await(adapter->ping(true)));
    EXPECT_TRUE(await(adapter->ping(false)));
    // A second interrupt meanwhile starts no reconnect of its own.
    await(adapter->interrupt());

    await(std::move(interrupting));
    EXPECT_TRUE(await(adapter->ping(false)));
    // A new process id proves that the session was replaced and not just kept.
    EXPECT_NE(backendPid(), oldPid);
    // The server ends the old process in its own time, so this polls for up to 60 s instead of
    // checking once.
    EXPECT_TRUE(waitUntil([&] { return sessionsOf(oldPid) == 0; }, 60000));
    const QString connecting = QStringLiteral("PostgreSQL connecting %1@%2:%3/%4")
                                   .arg(server.user, server.host)
                                   .arg(server.port)
                                   .arg(server.database);
    // Exactly one attempt for two interrupts: the second one joined in without connecting.
    EXPECT_EQ(countLogged(connecting), 1);
}

TEST_F(PostgresInterruptTest, StopsTheRunningStatementAndFailsTheQueuedOnes) {
    admin->exec(QStringLiteral("CREATE TABLE %1 (a int)").arg(q("queued")));
    // The unique marker lets the admin session find this very statement among everything running
    // on the server.
    const QString marker = uniqueName(QStringLiteral("busy_"));
    QCoro::Task<VirelQueryResult> busy = adapter->query(heldStatement(marker), std::nullopt, 1);
    // The interrupt must meet a statement that is really executing; without this wait it could
    // come before the server has started it.
    waitForRunning(marker, 1);
    // Queued behind the running statement: must never run, neither here nor on the new connection.
    QCoro::Task<qint64> insert = adapter->insertRow(schema, QStringLiteral("queued"), {{QStringLiteral("a"), 1}});
    // A second write through the plain query path, so that both kinds of queued operation are
    // covered.
    QCoro::Task<VirelQueryResult> write =
        adapter->query(QStringLiteral("INSERT INTO %1 VALUES (2)").arg(q("queued")), std::nullopt, 1);

    await(adapter->interrupt());
    // These calls were accepted before the interrupt, so they fail with the closed connection's
    // message and not with the one for calls made while disconnected.
    EXPECT_EQ(errorOf(std::move(busy)), QStringLiteral("Bad state: Connection closed"));
    EXPECT_EQ(errorOf(std::move(insert)), QStringLiteral("Bad state: Connection closed"));
    EXPECT_EQ(errorOf(std::move(write)), QStringLiteral("Bad state: Connection closed"));
    // Cancelled on the server, not left running there.
    waitForRunning(marker, 0);
    // The table is counted from outside first, then through the adapter, which also shows that the
    // new connection can be used.
    EXPECT_EQ(admin->value(QStringLiteral("SELECT count(*) FROM %1").arg(q("queued"))), "0");
    EXPECT_EQ(await(adapter->query(QStringLiteral("SELECT count(*) FROM %1").arg(q("queued")), std::nullopt, 1))
                  .rows[0][0]
                  .toLongLong(),
              0);
}

TEST_F(PostgresInterruptTest, ABusySessionIsAliveToAFullHealthCheck) {
    const QString marker = uniqueName(QStringLiteral("alive_"));
    QCoro::Task<VirelQueryResult> busy = adapter->query(heldStatement(marker), std::nullopt, 1);
    waitForRunning(marker, 1);
    // Queued behind the statement, a probe would wait 4 s and call the session broken.
    EXPECT_TRUE(await(adapter->ping(false)));
    // The health check must not disturb the session either: the statement is still running after
    // it.
    EXPECT_EQ(running(marker), 1);
    await(adapter->interrupt());
    // The held statement is ended and its task awaited before the test leaves, and the wait below
    // confirms that nothing stays behind on the server.
    EXPECT_FALSE(errorOf(std::move(busy)).isEmpty());
    waitForRunning(marker, 0);
}

TEST_F(PostgresInterruptTest, AFailedReconnectIsLoggedAndLeavesTheAdapterNotConnected) {
    // A role of its own lets the test change a password without affecting the login used by the
    // other tests.
    const QString role = uniqueName(QStringLiteral("gone_"));
    admin->exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'first'").arg(role));
    PostgresAdapter a;
    await(a.connect(false, server.database, server.host, QStringLiteral("first"), server.port, role));
    // A changed password does not end sessions that are already open; it only makes the next login
    // fail, which is the reconnect below.
    admin->exec(QStringLiteral("ALTER ROLE %1 PASSWORD 'second'").arg(role));

    clearLogHistory();
    // The failure does not reach the caller as an exception; it shows only in the log and in the
    // adapter's state.
    await(a.interrupt());
    bool logged = false;
    for (const LogEntry& e : logHistory()) {
        // The entry has to be a warning that names the real cause, the rejected password, and does
        // not present it as a TLS failure.
        if (e.level == LogLevel::warning &&
            e.message.startsWith(QStringLiteral("PostgreSQL reconnect after interrupt failed: ")) &&
            !e.message.contains(QStringLiteral("TLS 连接失败")) &&
            e.message.contains(QStringLiteral("password authentication failed"))) {
            logged = true;
        }
    }
    EXPECT_TRUE(logged);
    // Once the reconnect has failed, both kinds of health check report false, unlike during a
    // reconnect, when both say alive.
    EXPECT_FALSE(await(a.ping(true)));
    EXPECT_FALSE(await(a.ping(false)));
    EXPECT_EQ(errorOf(a.query(QStringLiteral("SELECT 1"), std::nullopt, 1)), kNotConnected);
    // The endpoint stays: a connect with the right password works again.
    await(a.connect(false, server.database, server.host, QStringLiteral("second"), server.port, role));
    EXPECT_TRUE(await(a.ping(false)));
    await(a.close());
    admin->exec(QStringLiteral("DROP ROLE %1").arg(role));
}

TEST_F(PostgresInterruptTest, ACloseDuringTheReconnectWins) {
    // The interrupt is left in progress on purpose, so that the close arrives while the new
    // connection is still being made.
    QCoro::Task<void> interrupting = adapter->interrupt();
    await(adapter->close());
    // The interrupt is awaited after the close, so a connection that finishes late has had its
    // chance to be installed before the checks.
    await(std::move(interrupting));
    // The reconnect's connection was closed, not installed behind the close.
    EXPECT_FALSE(await(adapter->ping(true)));
    EXPECT_EQ(errorOf(adapter->query(QStringLiteral("SELECT 1"), std::nullopt, 1)), kNotConnected);
}

TEST_F(PostgresInterruptTest, WithoutAConnectThereIsNothingToReconnect) {
    PostgresAdapter fresh;
    clearLogHistory();
    await(fresh.interrupt());
    EXPECT_FALSE(await(fresh.ping(true)));
    // No log line at all: neither an attempt to connect nor a warning about a failed one.
    EXPECT_EQ(logHistory().size(), 0u);
}

TEST_F(PostgresInterruptTest, CloseEndsTheSessionOnTheServerAndKeepsTheEndpoint) {
    // The id has to be read before the close, since afterwards the adapter can no longer ask for
    // it.
    const QString pid = backendPid();
    await(adapter->close());
    EXPECT_TRUE(waitUntil([&] { return sessionsOf(pid) == 0; }, 60000)) << "closed, but the server keeps the session";
    EXPECT_FALSE(await(adapter->ping(true)));
    EXPECT_EQ(errorOf(adapter->listTables(std::nullopt, schema)), kNotConnected);
    // An interrupt after a close reopens the kept endpoint.
    await(adapter->interrupt());
    EXPECT_TRUE(await(adapter->ping(false)));
}

TEST_F(PostgresInterruptTest, ALostServerSessionFailsTheHealthCheck) {
    const QString pid = backendPid();
    // The admin session ends the process from the server's side, so the adapter gets no call that
    // would tell it about the loss.
    admin->exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
    EXPECT_TRUE(waitUntil([&] { return sessionsOf(pid) == 0; }, 60000));
    // The message is left open because it depends on how the broken connection is noticed.
    EXPECT_FALSE(errorOf(adapter->query(QStringLiteral("SELECT 1"), std::nullopt, 1)).isEmpty());
    // The adapter stays down after the loss: neither health check reports it alive, and the failed
    // query did not bring up a new session.
    EXPECT_FALSE(await(adapter->ping(true)));
    EXPECT_FALSE(await(adapter->ping(false)));
}

}  // namespace
}  // namespace virel::test
