// The connection orchestrator against the MariaDB and Redis servers of the test script. Apart from the other
// orchestrator tests: its Redis connections would change the client counts that the Redis adapter's tests read.

#include "app/data/adapters/mysql/mysql_adapter.h"
#include "app/data/adapters/redis/redis_adapter.h"
#include "tests/application/connect/orchestrator_test.h"
#include "tests/support/require_env.h"

#include <gtest/gtest.h>

#include <vector>

namespace virel::test {
namespace {

using SessionRef = ConnectionOrchestrator::SessionRef;

class OrchestratorDatabaseTest : public OrchestratorTest {};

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

}  // namespace
}  // namespace virel::test
