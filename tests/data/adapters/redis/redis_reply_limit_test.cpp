// Replies past any size the adapter shows: refused while they are read, the connection dropped.

#include "app/data/adapters/redis/redis_reply_reader.h"
#include "tests/data/adapters/redis/support/redis_test_env.h"

namespace virel::test {
namespace {

class RedisReplyLimitTest : public RedisAdapterTest {};

// hiredis reserved memory for what a header announced: 16 GiB for an array of two billion elements, and it
// waited for a string of two gigabytes to arrive whole. A server that is not Redis (or a broken one) sends
// the header alone.
TEST_F(RedisReplyLimitTest, AHeaderPastTheLimitsFailsTheCommandAndDropsTheConnection) {
    const struct {
        const char* name;
        QByteArray header;
        QString message;
    } cases[] = {
        {"two billion elements", "*2147483647\r\n",
         QStringLiteral("Redis 回复过大：列表 2147483647 项，超过 10000 项，连接已断开")},
        {"one element too many", "*10001\r\n",
         QStringLiteral("Redis 回复过大：列表 10001 项，超过 10000 项，连接已断开")},
        {"a nested array", "*2\r\n:1\r\n*50000\r\n",
         QStringLiteral("Redis 回复过大：列表 50000 项，超过 10000 项，连接已断开")},
        {"a string of two gigabytes", "$2147483647\r\n",
         QStringLiteral("Redis 回复过大：字符串 2147483647 字节，超过 64 MiB，连接已断开")},
        {"a string past 64 MiB in an array", "*1\r\n$67108865\r\nabc",
         QStringLiteral("Redis 回复过大：字符串 67108865 字节，超过 64 MiB，连接已断开")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRedisPeer peer;
        RedisLimits limits;
        limits.command = std::chrono::seconds(5);
        RedisAdapter adapter(limits);
        await(adapter.connect(env.host, std::nullopt, peer.port()));
        peer.answerNext(c.header);
        EXPECT_EQ(failureText(adapter.command({QStringLiteral("GET"), QStringLiteral("k")})),
                  QStringLiteral("VirelException(redis_io_error): ") + c.message);
        EXPECT_TRUE(waitUntil([&] { return peer.disconnections() == 1; }, kEventWaitMs));
        // The connection stays dropped: a later command says why.
        EXPECT_EQ(failureText(adapter.command({QStringLiteral("PING")})),
                  QStringLiteral("VirelException(redis_io_error): ") + c.message);
        await(adapter.close());
    }
}

// A large array from a real server is read whole and capped for the screen.
TEST_F(RedisReplyLimitTest, ALargeArrayWithinTheLimitIsCapped) {
    QList<QByteArray> push{"RPUSH", "l"};
    for (int i = 0; i < redisReplyMaxElements; ++i) push.append(QByteArray::number(i));
    raw->call(push);
    connectWithPassword();
    const QVariantList items =
        run({QStringLiteral("LRANGE"), QStringLiteral("l"), QStringLiteral("0"), QStringLiteral("-1")}).toList();
    ASSERT_EQ(items.size(), 201);
    EXPECT_EQ(items[199], QVariant(QStringLiteral("199")));
    EXPECT_EQ(items[200], QVariant(QStringLiteral("<截断 共 10000 项>")));
    // One more element is past what the adapter reads.
    raw->call({"RPUSH", "l", "x"});
    EXPECT_EQ(
        failureText(adapter->command(
            {QStringLiteral("LRANGE"), QStringLiteral("l"), QStringLiteral("0"), QStringLiteral("-1")})),
        QStringLiteral("VirelException(redis_io_error): Redis 回复过大：列表 10001 项，超过 10000 项，连接已断开"));
}

}  // namespace
}  // namespace virel::test
