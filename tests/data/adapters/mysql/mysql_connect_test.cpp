#include "app/core/async/task_future.h"
#include "app/core/logging/virel_logger.h"
#include "app/data/adapters/mysql/mysql_error.h"
#include "tests/data/adapters/mysql/support/mysql_test_env.h"
#include "tests/data/adapters/mysql/support/stalling_mysql_server.h"
#include "tests/support/coro.h"
#include "tests/support/log_history.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>

namespace virel::test {
namespace {

const QString kTlsFailed = QStringLiteral("MySQL TLS 连接失败。可在设置中开启「允许数据库明文 TLS 回退」后重试。");
const QString kPlainWarning = QStringLiteral("MySQL connected WITHOUT TLS (explicit insecure fallback)");

QString sslCipher(MysqlAdapter& a) {
    const VirelQueryResult r = await(a.query(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'"), std::nullopt));
    return r.rows.value(0).value(1).toString();
}

// The text of the error a connect fails with, or "" when it succeeds.
QString connectFailure(MysqlAdapter& a, bool fallback, const QString& host, int port, const QString& user,
                       const QString& password, const QString& database) {
    try {
        await(a.connect(fallback, database, host, password, port, user));
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return {};
}

class MysqlConnectTest : public MysqlAdapterTest {};

TEST_F(MysqlConnectTest, TlsIsUsedWithoutACertificateCheckAndUtf8mb4IsPinned) {
    EXPECT_FALSE(sslCipher(*adapter).isEmpty());
    const VirelQueryResult r =
        await(adapter->query(QStringLiteral("SELECT @@character_set_client, @@character_set_connection, "
                                            "@@character_set_results, DATABASE()"),
                             std::nullopt));
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(rowTexts(r.rows)[0],
              (QStringList{QStringLiteral("utf8mb4"), QStringLiteral("utf8mb4"), QStringLiteral("utf8mb4"), database}));
    clearLogHistory();
    auto other = connectAdapter();
    EXPECT_EQ(countLogged(QStringLiteral("MySQL connecting %1@%2:%3").arg(env.user, env.host).arg(env.port)), 1);
    EXPECT_EQ(countLogged(kPlainWarning), 0);
    await(other->close());
}

TEST_F(MysqlConnectTest, ServerWithoutTlsFailsWithTheTextAndItsCauseUnlessTheUserAllowedPlaintext) {
    MysqlAdapter strict;
    const QString text =
        connectFailure(strict, false, env.host, env.plainPort, env.user, env.password, env.sharedDatabase);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Bad state: ") + kTlsFailed + u'\n')) << text.toStdString();
    const QString cause = text.mid(QStringLiteral("Bad state: ").size() + kTlsFailed.size() + 1);
    // Connector/C itself would have gone on in plaintext.
    EXPECT_EQ(cause, QStringLiteral("MySQL error 2026 (HY000): TLS/SSL error: SSL is required, but the server does not "
                                    "support it"));
    EXPECT_FALSE(await(strict.ping(false)));

    clearLogHistory();
    MysqlAdapter lenient;
    EXPECT_EQ(connectFailure(lenient, true, env.host, env.plainPort, env.user, env.password, env.sharedDatabase),
              QString());
    EXPECT_EQ(countLogged(kPlainWarning), 1);
    EXPECT_TRUE(sslCipher(lenient).isEmpty());
    EXPECT_TRUE(await(lenient.ping(false)));
    await(lenient.close());
}

// Each way a connect fails keeps its own words; only a server without TLS gets the TLS sentence. A refused login
// is never retried in plaintext, even with the fallback allowed.
TEST_F(MysqlConnectTest, OnlyAFailureOfTlsItselfGetsTheTlsSentence) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const int stopped = probe.serverPort();
    probe.close();
    struct Case {
        const char* name;
        int port;
        QString user;
        QString password;
        QString database;
        const char* text;  // a pattern for how the text starts, after the TLS sentence where there is one
        bool tlsSentence;
    };
    const std::vector<Case> cases = {
        {"wrong password", env.port, env.user, "wrong", database, R"(MySQL error 1045 \(28000\): Access denied)",
         false},
        // 1698 where the server has no such account at all.
        {"wrong user", env.port, "nobody_here", env.password, database,
         R"(MySQL error (1045|1698) \(28000\): Access denied)", false},
        // 1044 or 1049, by what the user may see.
        {"unknown database", env.port, env.user, env.password, "no_such_db", "MySQL error 104", false},
        {"server without TLS", env.plainPort, env.user, env.password, env.sharedDatabase,
         R"(MySQL error 2026 \(HY000\))", true},
        {"stopped server", stopped, env.user, env.password, database, "MySQL error 200", false},
        // Refused before TLS is looked at, and never retried in plaintext.
        {"server without TLS, wrong password", env.plainPort, env.user, "wrong", env.sharedDatabase,
         R"(MySQL error 1045 \(28000\): Access denied)", false},
    };
    for (const Case& c : cases) {
        for (const bool fallback : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fallback ? ", fallback allowed" : ""));
            clearLogHistory();
            MysqlAdapter a;
            const QString text = connectFailure(a, fallback, env.host, c.port, c.user, c.password, c.database);
            if (fallback && c.tlsSentence) {
                EXPECT_EQ(text, QString());
                EXPECT_EQ(countLogged(kPlainWarning), 1);
                await(a.close());
                continue;
            }
            const QString prefix = c.tlsSentence ? QStringLiteral("Bad state: ") + kTlsFailed + u'\n' : QString();
            const QRegularExpression start(u'^' + QRegularExpression::escape(prefix) + QString::fromUtf8(c.text));
            EXPECT_TRUE(start.match(text).hasMatch()) << text.toStdString();
            EXPECT_EQ(text.contains(kTlsFailed), c.tlsSentence) << text.toStdString();
            EXPECT_EQ(countLogged(kPlainWarning), 0);
            EXPECT_FALSE(await(a.ping(true)));
        }
    }
}

// A server that greets and then stalls held the TLS handshake or the login after the greeting, and with them the
// connection's thread and socket, for as long as it cared to: only the TCP connect and the greeting were bounded.
// The whole connect is bounded on its own socket: it fails, and nothing of it is left.
TEST_F(MysqlConnectTest, AServerThatGreetsAndThenStallsEndsTheConnectAtItsBound) {
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        bool offersTls;
        bool fallback;
        // What the client got to send before it waited: the start of the TLS handshake, or the login itself.
        QByteArray sent;
    };
    const Case cases[] = {
        {"stalled in the TLS handshake", true, false, QByteArray("\x16\x03", 2)},
        {"stalled in the plaintext login", false, true, env.user.toUtf8()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StallingMysqlServer server(c.offersTls);
        MysqlAdapter a(300ms);
        EXPECT_EQ(connectFailure(a, c.fallback, env.host, server.port(), env.user, env.password, database),
                  QStringLiteral("MySQL error 2013 (HY000): 连接超时"));
        EXPECT_TRUE(server.received().contains(c.sent));
        EXPECT_TRUE(waitUntil([&] { return server.closedByClient() == server.accepted(); }));
        EXPECT_FALSE(await(a.ping(true)));
    }
}

TEST_F(MysqlConnectTest, TheHostLocalhostStillMeansThePort) {
    // Connector/C would take "localhost" for the default local socket and ignore the port.
    MysqlAdapter a;
    EXPECT_EQ(connectFailure(a, false, QStringLiteral("localhost"), env.port, env.user, env.password, database),
              QString());
    EXPECT_FALSE(sslCipher(a).isEmpty());
    await(a.close());
}

TEST_F(MysqlConnectTest, WithoutAConnectionEveryOperationSaysSo) {
    MysqlAdapter a;
    const QString notConnected = QStringLiteral("Bad state: MySQL not connected");
    const auto failure = [](auto task) -> QString {
        try {
            await(std::move(task));
        } catch (const std::exception& e) {
            return errorText(e);
        }
        return {};
    };
    const QString db = database, t = QStringLiteral("t");
    EXPECT_EQ(failure(a.query(QStringLiteral("SELECT 1"), std::nullopt)), notConnected);
    EXPECT_EQ(failure(a.listDatabases(std::nullopt)), notConnected);
    EXPECT_EQ(failure(a.listTables(db, std::nullopt)), notConnected);
    EXPECT_EQ(failure(a.listColumns(db, t)), notConnected);
    EXPECT_EQ(failure(a.tableMeta(db, t, std::nullopt)), notConnected);
    EXPECT_EQ(failure(a.createTableSql(db, t)), notConnected);
    EXPECT_EQ(failure(a.browseTable({}, std::nullopt, true, db, {}, 10, 0, t)), notConnected);
    EXPECT_EQ(failure(a.updateRow(db, {{QStringLiteral("id"), 1}}, t, {{QStringLiteral("v"), 1}})), notConnected);
    EXPECT_EQ(failure(a.deleteRow(db, {{QStringLiteral("id"), 1}}, t)), notConnected);
    EXPECT_EQ(failure(a.insertRow(db, t, {{QStringLiteral("v"), 1}})), notConnected);
    EXPECT_FALSE(await(a.ping(true)));
    EXPECT_FALSE(await(a.ping(false)));
    await(a.close());
    await(a.interrupt());

    // After close the same holds; the argument checks still come first, and a database named my-db passes
    // them (it is quoted whole), so only the missing connection is left to refuse it.
    await(adapter->close());
    EXPECT_EQ(failure(adapter->query(QStringLiteral("SELECT 1"), std::nullopt)), notConnected);
    EXPECT_EQ(failure(adapter->listTables(QStringLiteral("my-db"), std::nullopt)), notConnected);
    EXPECT_EQ(failure(adapter->listTables(QString(), std::nullopt)),
              QStringLiteral("Invalid argument(s): 非法数据库名"));
    EXPECT_FALSE(await(adapter->ping(true)));
}

TEST_F(MysqlConnectTest, PingAsksTheServerUnlessLightAndNoticesALostConnection) {
    EXPECT_TRUE(await(adapter->ping(true)));
    EXPECT_TRUE(await(adapter->ping(false)));
    const qint64 id = connectionId(*adapter);
    admin(QStringLiteral("KILL CONNECTION %1").arg(id));
    // The server ended the session: the full check finds out, and from then on the light one knows it too.
    EXPECT_FALSE(await(adapter->ping(false)));
    EXPECT_FALSE(await(adapter->ping(true)));
}

TEST_F(MysqlConnectTest, ABusyConnectionIsAliveToAFullPing) {
    QueryCancelToken token;
    auto running = toFuture(adapter->query(heldStatement(), token));
    ASSERT_TRUE(waitForRunning(kHeldStatementStart));
    EXPECT_TRUE(await(adapter->ping(false)));
    // Answered without waiting behind the statement, which still runs.
    EXPECT_FALSE(running.isFinished());
    token.cancel();
    await(adapter->interrupt());
    EXPECT_TRUE(await(adapter->ping(false)));
}

}  // namespace
}  // namespace virel::test
