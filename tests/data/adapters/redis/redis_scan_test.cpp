/*
 * Checks how scanKeys ends: at 200 keys, at the end of a small keyspace, or on cancellation. Keys
 * are written through the raw client, and the same client reads the server's own count of SCAN
 * calls, which the base SetUp resets before each test.
 */
#include "tests/data/adapters/redis/support/redis_test_env.h"
#include "tests/support/failure_code.h"

#include <QSet>

namespace virel::test {
namespace {

class RedisScanTest : public RedisAdapterTest {
  protected:
    void SetUp() override {
        // The base SetUp creates the adapter, so it has to run before the connect.
        RedisAdapterTest::SetUp();
        connectWithPassword();
    }
    void fill(int keys) {
        // Writes up to 100 keys per MSET: fill(120) sends one of 100 and one of 20.
        for (int i = 0; i < keys; i += 100) {
            QList<QByteArray> mset{"MSET"};
            for (int j = i; j < i + 100 && j < keys; ++j) mset << "key:" + QByteArray::number(j) << "v";
            raw->call(mset);
        }
    }
};

TEST_F(RedisScanTest, AThousandKeysListExactlyTwoHundred) {
    fill(1000);
    const QStringList keys = await(adapter->scanKeys(QueryCancelToken()));
    ASSERT_EQ(keys.size(), 200);
    // SCAN may return a key more than once, so the size alone would not show 200 different keys.
    const QSet<QString> distinct(keys.begin(), keys.end());
    EXPECT_EQ(distinct.size(), 200);
    for (const QString& key : keys) EXPECT_TRUE(key.startsWith(QLatin1String("key:"))) << key.toStdString();
    EXPECT_LE(raw->commandCalls(QStringLiteral("scan")), 200);
}

TEST_F(RedisScanTest, ASmallKeyspaceIsListedWhole) {
    fill(120);
    const QStringList keys = await(adapter->scanKeys(std::nullopt));
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 120);
    EXPECT_EQ(keys.size(), 120);
}

TEST_F(RedisScanTest, AnEmptyKeyspaceEndsAfterOneCall) {
    EXPECT_TRUE(await(adapter->scanKeys(QueryCancelToken())).isEmpty());
    EXPECT_EQ(raw->commandCalls(QStringLiteral("scan")), 1);
}

TEST_F(RedisScanTest, ACancelledTokenStopsBeforeTheNextCall) {
    fill(1000);
    QueryCancelToken before;
    before.cancel();
    EXPECT_EQ(failureCode(adapter->scanKeys(before)), QStringLiteral("cancelled"));
    EXPECT_EQ(raw->commandCalls(QStringLiteral("scan")), 0);

    // Cancelled while the first call is out: the listing fails at once and no second call follows.
    QueryCancelToken during;
    // A QCoro task starts running when it is called, so the first SCAN is already under way when
    // the token is cancelled.
    QCoro::Task<QStringList> listing = adapter->scanKeys(during);
    during.cancel();
    EXPECT_EQ(failureCode(std::move(listing)), QStringLiteral("cancelled"));
    // Whatever was still queued on the connection has run once this command's own reply is back.
    EXPECT_EQ(run({QStringLiteral("PING")}), QVariant(QStringLiteral("PONG")));
    EXPECT_EQ(raw->commandCalls(QStringLiteral("scan")), 1);
}

}  // namespace
}  // namespace virel::test
