/*
 * Cancels, interrupts and closes a MySQL adapter while it has work in hand, and checks which error
 * each waiting caller gets and what the adapter can do afterwards. The tests turn tasks into
 * futures so that several run at once, wait until the server lists the long statement as running,
 * and then act on the adapter. A separate admin session looks at the server's side, since the
 * adapter's own connection is held by that statement. The order of the awaits matters: several
 * checks hold just while a reconnect is still under way.
 */
#include "app/core/async/task_future.h"
#include "app/core/logging/virel_logger.h"
#include "app/data/adapters/mysql/mysql_error.h"
#include "tests/data/adapters/mysql/support/mysql_test_env.h"
#include "tests/support/coro.h"
#include "tests/support/log_history.h"

namespace virel::test {
namespace {

// The text of the error the future fails with, or "" when it succeeds.
template <typename T>
QString failureText(QFuture<T> f) {
    try {
        // The value is dropped, since callers ask just for the failure. An exception not derived
        // from std::exception passes through and fails the test.
        await(f);
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return {};
}

class MysqlInterruptTest : public MysqlAdapterTest {};

TEST_F(MysqlInterruptTest, CancelEndsTheWaitAndInterruptEndsTheStatement) {
    // Kept to find the old session in the process list and to prove later that the interrupt
    // opened another.
    const qint64 before = connectionId(*adapter);
    QueryCancelToken token;
    auto sleeping = toFuture(adapter->query(heldStatement(), token));
    // Without this wait the cancel could come before the statement reached the server, and the
    // process list check below would find nothing.
    ASSERT_TRUE(waitForRunning(kHeldStatementStart));
    token.cancel();
    try {
        await(sleeping);
        FAIL() << "a cancelled query succeeded";
    } catch (const VirelException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("cancelled"));
        EXPECT_EQ(e.message(), QStringLiteral("已取消"));
    }
    // The statement outlives the cancel: it was the wait that ended, not the statement.
    EXPECT_EQ(adminValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.processlist WHERE id = %1 AND "
                                        "info LIKE '%2%'")
                             .arg(before)
                             .arg(kHeldStatementStart)),
              QStringLiteral("1"));

    // Not awaited yet, so that the next three checks fall inside the reconnect. A query is refused
    // there while both pings answer true: a true ping does not promise that a query will run.
    auto interrupting = toFuture(adapter->interrupt());
    // The connection is gone at once; the reconnect runs.
    EXPECT_EQ(failureText(toFuture(adapter->query(QStringLiteral("SELECT 1"), std::nullopt))),
              QStringLiteral("Bad state: MySQL not connected"));
    EXPECT_TRUE(await(adapter->ping(true)));
    EXPECT_TRUE(await(adapter->ping(false)));
    await(interrupting);
    const qint64 after = connectionId(*adapter);
    EXPECT_NE(after, before);
    EXPECT_TRUE(await(adapter->ping(false)));
}

TEST_F(MysqlInterruptTest, JobsWaitingOnTheOldConnectionFailAndNeverRunOnTheNewOne) {
    await(adapter->query(QStringLiteral("CREATE TABLE t (id INT)"), std::nullopt));
    auto sleeping = toFuture(adapter->query(heldStatement(), std::nullopt));
    // Waits behind the held statement on the same connection, so it has not been sent when the
    // interrupt comes. Hence its error differs from that of the running statement.
    auto queued = toFuture(adapter->insertRow(database, QStringLiteral("t"), {{QStringLiteral("id"), 1}}));
    ASSERT_TRUE(waitForRunning(kHeldStatementStart));
    await(adapter->interrupt());
    // The client's own error for the connection that went away under the statement (lost, or the TLS layer's).
    const QString lost = failureText(sleeping);
    EXPECT_TRUE(lost.startsWith(QStringLiteral("MySQL error 20"))) << lost.toStdString();
    EXPECT_EQ(failureText(queued), QStringLiteral("Bad state: Connection closed"));
    EXPECT_EQ(adminValue(QStringLiteral("SELECT COUNT(*) FROM t")), QStringLiteral("0"));
    EXPECT_EQ(await(adapter->query(QStringLiteral("SELECT COUNT(*) FROM t"), std::nullopt)).rows[0][0].toLongLong(), 0);
}

TEST_F(MysqlInterruptTest, ASecondInterruptDuringTheReconnectStartsNoOther) {
    clearLogHistory();
    // Both are started before either is awaited; awaiting the first at once would let its
    // reconnect finish, and the second would rightly start one of its own.
    auto first = toFuture(adapter->interrupt());
    auto second = toFuture(adapter->interrupt());
    await(second);
    await(first);
    EXPECT_EQ(countLogged(QStringLiteral("MySQL connecting %1@%2:%3").arg(env.user, env.host).arg(env.port)), 1);
    EXPECT_TRUE(await(adapter->ping(false)));
}

TEST_F(MysqlInterruptTest, AFailedReconnectIsLoggedAndLeavesTheAdapterUnconnected) {
    const QString user = QStringLiteral("u_") + database.mid(3);
    admin(QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY 'first'; GRANT ALL ON %2.* TO '%1'@'%'")
              .arg(user, database));
    auto own = connectAdapter(false, 0, user, QStringLiteral("first"));
    // The open session outlives the password change, but the reconnect still logs in with 'first'
    // and is refused with 1045.
    admin(QStringLiteral("ALTER USER '%1'@'%' IDENTIFIED BY 'second'").arg(user));
    clearLogHistory();
    // Returns normally although the reconnect failed, so the log entry and the refused query below
    // are the signs of it.
    await(own->interrupt());
    int warnings = 0;
    for (const LogEntry& e : logHistory()) {
        if (e.level == LogLevel::warning &&
            e.message.startsWith(QStringLiteral("MySQL reconnect after interrupt failed: MySQL error 1045 ")))
            ++warnings;
    }
    EXPECT_EQ(warnings, 1);
    EXPECT_FALSE(await(own->ping(true)));
    EXPECT_EQ(failureText(toFuture(own->query(QStringLiteral("SELECT 1"), std::nullopt))),
              QStringLiteral("Bad state: MySQL not connected"));
    // Accounts belong to the whole server, so dropping the test's database would not remove this
    // one.
    admin(QStringLiteral("DROP USER '%1'@'%'").arg(user));
}

TEST_F(MysqlInterruptTest, CloseDuringAReconnectKeepsTheNewConnectionOut) {
    auto interrupting = toFuture(adapter->interrupt());
    // Closes while the reconnect may still be running; the interrupt is awaited afterwards, so the
    // checks see the state once both have ended.
    await(adapter->close());
    await(interrupting);
    EXPECT_FALSE(await(adapter->ping(true)));
    EXPECT_EQ(failureText(toFuture(adapter->query(QStringLiteral("SELECT 1"), std::nullopt))),
              QStringLiteral("Bad state: MySQL not connected"));
}

TEST_F(MysqlInterruptTest, CloseCutsOffARunningStatement) {
    auto sleeping = toFuture(adapter->query(QStringLiteral("SELECT SLEEP(30)"), std::nullopt));
    ASSERT_TRUE(waitForRunning(QStringLiteral("SELECT SLEEP(30)")));
    await(adapter->close());
    // Had the close waited for the statement, the statement would have succeeded.
    EXPECT_FALSE(failureText(sleeping).isEmpty());
    EXPECT_FALSE(await(adapter->ping(true)));
}

}  // namespace
}  // namespace virel::test
