// The connection orchestrator against the MariaDB and Redis servers of the test script. Apart from the other
// orchestrator tests: its Redis connections would change the client counts that the Redis adapter's tests read.

#include "app/core/logging/virel_logger.h"
#include "app/data/adapters/db/db_worker_connection.h"
#include "app/data/adapters/mysql/mysql_adapter.h"
#include "app/data/adapters/redis/redis_adapter.h"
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

// A server that accepts and never finishes the handshake: the orchestrator's bound reports the time-out; once the
// tab is closed, the attempt ends at its adapter's own bound on the socket, and then no thread, no socket and
// no log line of it is left. Before, the adapter's worker stayed blocked in its read until the server let go.
TEST_F(OrchestratorDatabaseTest, AnAttemptOnASilentServerEndsOnItsOwnAndQuietlyAfterItsTabClosed) {
    using namespace std::chrono_literals;
    SilentListener listener;
    const int socketsBefore = openSockets();
    auto orchestrator = makeOrchestrator({.connectBound = 100ms, .connectDatabase = [&listener](DatabaseEndpoint e) {
                                              return [](DatabaseEndpoint e, int port) -> QCoro::Task<SessionHandle> {
                                                  RedisLimits limits;
                                                  limits.connect = 1500ms;
                                                  auto adapter = std::make_shared<RedisAdapter>(limits);
                                                  QCoro::Task<void> connecting =
                                                      adapter->connect(QStringLiteral("127.0.0.1"), e.password, port);
                                                  co_await std::move(connecting);
                                                  co_return SessionHandle(adapter);
                                              }(std::move(e), listener.port());
                                          }});
    const Asset a = asset(AssetType::redis, storeCredential(QStringLiteral("pw")));
    EXPECT_EQ(failureOf(orchestrator->openDatabase(a)), QStringLiteral("VirelException(connect_timeout): 连接超时"));
    ASSERT_TRUE(waitUntil([&] { return listener.accepted() == 1; }, 30000));
    ASSERT_EQ(orchestrator->runningAttempts(), 1);
    sessions->close(sessions->sessions().first()->id);
    clearLogHistory();

    ASSERT_TRUE(waitUntil([&] { return orchestrator->runningAttempts() == 0; }, 30000));
    EXPECT_TRUE(DbWorkerConnection::waitUntilAllClosed(std::chrono::seconds(15)));
    EXPECT_TRUE(waitUntil([&] { return listener.closedByPeer() == 1; }, 30000));
    drainEvents();
    EXPECT_EQ(openSockets(), socketsBefore);
    for (const LogEntry& e : logHistory()) ADD_FAILURE() << "logged later: " << e.message.toStdString();
    EXPECT_TRUE(sessions->sessions().isEmpty());
}

}  // namespace
}  // namespace virel::test
