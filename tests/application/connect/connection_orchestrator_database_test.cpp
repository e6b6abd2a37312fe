// The connection orchestrator against the MariaDB and Redis servers of the test script, and against silent
// servers of its own. Apart from the other
// orchestrator tests: its Redis connections would change the client counts that the Redis adapter's tests read.

#include "app/core/logging/virel_logger.h"
#include "app/data/adapters/db/db_worker_connection.h"
#include "app/data/adapters/mysql/mysql_adapter.h"
#include "app/data/adapters/postgres/postgres_adapter.h"
#include "app/data/adapters/redis/redis_adapter.h"
#include "app/data/adapters/ssh/ssh_client.h"
#include "tests/application/connect/orchestrator_test.h"
#include "tests/support/require_env.h"

#include <QDir>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <vector>

namespace virel::test {
namespace {

using SessionRef = ConnectionOrchestrator::SessionRef;

class OrchestratorDatabaseTest : public OrchestratorTest {};

// A listener on loopback that accepts every connection and never answers.
class SilentListener : public QObject {
  public:
    SilentListener() {
        if (!server_.listen(QHostAddress::LocalHost)) throw std::runtime_error("silent listener cannot listen");
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++accepted_;
                QObject::connect(socket, &QTcpSocket::disconnected, this, [this] { ++closedByPeer_; });
            }
        });
    }
    int port() const { return server_.serverPort(); }
    int accepted() const { return accepted_; }
    int closedByPeer() const { return closedByPeer_; }

  private:
    QTcpServer server_;
    int accepted_ = 0;
    int closedByPeer_ = 0;
};

// The process's open sockets, as /proc/self/fd names them.
int openSockets() {
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget().contains(QLatin1String("socket:"))) ++n;
    }
    return n;
}

// MySQL and Redis assets with nothing but a user name reach the defaults of their kind, redirected to the test
// servers: the MariaDB server with TLS, and the two Redis servers, with and without requirepass.
TEST_F(OrchestratorDatabaseTest, MysqlAndRedisAssetsConnectWithTheDefaultsOfTheirKind) {
    const QString host = requireEnv("VIREL_TEST_MYSQL_HOST");
    const int mysqlPort = requireEnv("VIREL_TEST_MYSQL_PORT").toInt();
    const QString mysqlUser = requireEnv("VIREL_TEST_MYSQL_USER");
    const QString mysqlPassword = requireEnv("VIREL_TEST_MYSQL_PASSWORD");
    const QString redisHost = requireEnv("VIREL_TEST_REDIS_HOST");
    const int redisPort = requireEnv("VIREL_TEST_REDIS_PORT").toInt();
    const QString redisPassword = requireEnv("VIREL_TEST_REDIS_PASSWORD");
    const int redisOpenPort = requireEnv("VIREL_TEST_REDIS_OPEN_PORT").toInt();

    struct Case {
        const char* name;
        AssetType type;
        QString username;
        QString secret;
        // Where the test server of the case listens.
        QString serverHost;
        int serverPort;
        int wantPort;
        std::optional<QString> wantPassword;
    };
    const std::vector<Case> cases{
        {"mysql", AssetType::mysql, mysqlUser, mysqlPassword, host, mysqlPort, 3306, mysqlPassword},
        // An empty password: no AUTH, which a server without requirepass would refuse.
        {"redis without password", AssetType::redis, QString(), QString(), redisHost, redisOpenPort, 6379,
         std::nullopt},
        {"redis with password", AssetType::redis, QString(), redisPassword, redisHost, redisPort, 6379, redisPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DatabaseEndpoint> seen;
        auto orchestrator = makeOrchestrator({.connectDatabase = [&seen, &c](DatabaseEndpoint e) {
            seen.push_back(e);
            e.host = c.serverHost;
            e.port = c.serverPort;
            return connectDatabase(std::move(e));
        }});
        Asset a = asset(c.type, storeCredential(c.secret));
        if (!c.username.isEmpty()) a.username = c.username;
        const SessionRef session = await(orchestrator->openDatabase(a));
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].host, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(seen[0].port, c.wantPort);
        EXPECT_EQ(seen[0].database, std::nullopt);
        EXPECT_EQ(seen[0].password, c.wantPassword);
        EXPECT_EQ(session->status, LiveSessionStatus::ready);
        EXPECT_FALSE(session->error.has_value()) << session->error.value_or(QString()).toStdString();
        if (c.type == AssetType::mysql) {
            auto mysql = std::get<std::shared_ptr<MysqlAdapter>>(session->handle);
            const VirelQueryResult r = await(mysql->query(QStringLiteral("SELECT CURRENT_USER()"), std::nullopt));
            EXPECT_TRUE(r.rows.value(0).value(0).toString().startsWith(mysqlUser + u'@'));
        } else {
            auto redis = std::get<std::shared_ptr<RedisAdapter>>(session->handle);
            EXPECT_EQ(await(redis->command({QStringLiteral("PING")})).toString(), QStringLiteral("PONG"));
        }
        sessions->closeAll();
    }
    const QList<DbRow> rows = historyRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].value(QStringLiteral("kind")).toString(), QStringLiteral("mysql"));
    EXPECT_EQ(rows[1].value(QStringLiteral("title")).toString(), QStringLiteral("redis"));
}

// A server that accepts and never finishes the handshake, for each kind of connection: the orchestrator's bound
// reports the time-out; once the tab is closed, the attempt ends at its adapter's own bound on the socket, and
// then no thread, no socket and no log line of it is left. Before, an adapter's worker stayed blocked in its
// read until the server let go.
TEST_F(OrchestratorDatabaseTest, AnAttemptOnASilentServerEndsOnItsOwnAndQuietlyAfterItsTabClosed) {
    using namespace std::chrono_literals;
    // The adapters' own bound, well past the orchestrator's.
    constexpr auto adapterBound = 1500ms;
    struct Case {
        const char* name;
        AssetType type;
        SessionKind kind;
    };
    const Case cases[] = {
        {"redis", AssetType::redis, SessionKind::redis}, {"postgres", AssetType::postgres, SessionKind::postgres},
        {"mysql", AssetType::mysql, SessionKind::mysql}, {"ssh", AssetType::host, SessionKind::ssh},
        {"sftp", AssetType::host, SessionKind::sftp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SilentListener listener;
        const int socketsBefore = openSockets();
        ssh = std::make_shared<SshSftpAdapter>(credentials, adapterBound);
        DatabaseConnector silentServer = [port = listener.port(), adapterBound](DatabaseEndpoint e) {
            return [](DatabaseEndpoint e, int port, std::chrono::milliseconds bound) -> QCoro::Task<SessionHandle> {
                const QString host = QStringLiteral("127.0.0.1");
                const QString password = e.password.value_or(QString());
                SessionHandle handle;
                if (e.kind == SessionKind::redis) {
                    RedisLimits limits;
                    limits.connect = bound;
                    auto adapter = std::make_shared<RedisAdapter>(limits);
                    QCoro::Task<void> connecting = adapter->connect(host, e.password, port);
                    co_await std::move(connecting);
                    handle = adapter;
                } else if (e.kind == SessionKind::postgres) {
                    PostgresLimits limits;
                    limits.connectTimeout = bound;
                    auto adapter = std::make_shared<PostgresAdapter>(limits);
                    QCoro::Task<void> connecting =
                        adapter->connect(false, QStringLiteral("db"), host, password, port, e.username);
                    co_await std::move(connecting);
                    handle = adapter;
                } else {
                    auto adapter = std::make_shared<MysqlAdapter>(bound);
                    QCoro::Task<void> connecting = adapter->connect(false, QString(), host, password, port, e.username);
                    co_await std::move(connecting);
                    handle = adapter;
                }
                co_return handle;
            }(std::move(e), port, adapterBound);
        };
        auto orchestrator = makeOrchestrator({.connectBound = 100ms, .connectDatabase = silentServer});
        Asset a = asset(c.type, storeCredential(QStringLiteral("pw")));
        a.host = QStringLiteral("127.0.0.1");
        a.port = listener.port();
        a.username = QStringLiteral("someone");
        QCoro::Task<SessionRef> opening = c.kind == SessionKind::ssh    ? orchestrator->openSsh(a)
                                          : c.kind == SessionKind::sftp ? orchestrator->openSftp(a)
                                                                        : orchestrator->openDatabase(a);
        EXPECT_EQ(failureOf(std::move(opening)), QStringLiteral("VirelException(connect_timeout): 连接超时"));
        ASSERT_TRUE(waitUntil([&] { return listener.accepted() >= 1; }, 30000));
        ASSERT_EQ(orchestrator->runningAttempts(), 1);
        sessions->close(sessions->sessions().first()->id);
        clearLogHistory();

        ASSERT_TRUE(waitUntil([&] { return orchestrator->runningAttempts() == 0; }, 30000));
        EXPECT_TRUE(DbWorkerConnection::waitUntilAllClosed(std::chrono::seconds(15)));
        EXPECT_TRUE(SshClient::waitUntilAllClosed(std::chrono::seconds(15)));
        EXPECT_TRUE(waitUntil([&] { return listener.closedByPeer() == listener.accepted(); }, 30000));
        drainEvents();
        EXPECT_EQ(openSockets(), socketsBefore);
        for (const LogEntry& e : logHistory()) ADD_FAILURE() << "logged later: " << e.message.toStdString();
        EXPECT_TRUE(sessions->sessions().isEmpty());
    }
}

}  // namespace
}  // namespace virel::test
