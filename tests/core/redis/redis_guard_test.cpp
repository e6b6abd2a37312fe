/*
 * Checks how a Redis command, given as a list of words, is sorted into dangerous and writing. One
 * test runs sample commands through both predicates, the other compares the two command sets with
 * complete lists and ties them back to the predicates. The two sets share no command, yet
 * isWrite() must also answer true for a dangerous one, so a caller that asks about writes alone
 * still stops FLUSHALL.
 */
#include "app/core/redis/redis_guard.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

// Splits at blanks and knows no quotes: EVAL_RO "return 1" 0 becomes four words. That is enough
// here, since the first word decides.
QStringList words(const char* line) { return QString::fromUtf8(line).split(u' ', Qt::SkipEmptyParts); }

// Rows built as explicit lists keep the blanks, tab and line feed around the command, which must
// be trimmed before the lookup; case must not matter either. "get set" shows that a later word has
// no say, and CONFIG GET counts as dangerous although it reads. An empty list is neither.
TEST(RedisGuard, ClassifiesByTheFirstWordOnly) {
    struct {
        QStringList words;
        bool dangerous;
        bool write;
    } rows[] = {
        {{QStringLiteral("  set "), QStringLiteral("k"), QStringLiteral("v")}, false, true},
        {{QStringLiteral("flushall")}, true, true},
        {words("GET k"), false, false},
        {{}, false, false},
        {words("CONFIG GET maxmemory"), true, true},
        {words("SORT list BY nosort"), true, true},
        {words("get set"), false, false},
        {words("SCAN 0 MATCH *"), false, false},
        {words("HGETALL h"), false, false},
        {words("INFO"), false, false},
        {{QStringLiteral("\tdel\n"), QStringLiteral("k")}, false, true},
        // Redis 6.2 and 7 commands that write, missing from the older list.
        {words("getdel k"), false, true},
        {words("GETEX k PERSIST"), false, true},
        {words("COPY a b"), false, true},
        {words("LMOVE a b LEFT RIGHT"), false, true},
        {words("ZPOPMIN z"), false, true},
        {words("XAUTOCLAIM s g c 0 0"), false, true},
        {words("GEOSEARCHSTORE d s FROMLONLAT 0 0 BYRADIUS 1 km"), false, true},
        // Server-side functions run code; FAILOVER gives the primary role away.
        {words("FUNCTION FLUSH"), true, true},
        {words("FCALL f 0"), true, true},
        {words("fcall_ro f 0"), true, true},
        {words("EVAL_RO \"return 1\" 0"), true, true},
        {words("FAILOVER"), true, true},
    };
    for (const auto& r : rows) {
        const std::string line = r.words.join(u' ').toStdString();
        EXPECT_EQ(RedisGuard::isDangerous(r.words), r.dangerous) << line;
        EXPECT_EQ(RedisGuard::isWrite(r.words), r.write) << line;
    }
}

// Comparing whole sets reports an extra command as well as an absent one, while order and repeats
// don't matter. The literals are joined without a separator, so a piece followed by another must
// end in a blank, or two names melt into one.
TEST(RedisGuard, TheListsHoldTheFullCommandSets) {
    const QStringList dangerous =
        QStringLiteral(
            "FLUSHALL FLUSHDB SHUTDOWN CONFIG SLAVEOF REPLICAOF MODULE DEBUG SAVE BGSAVE BGREWRITEAOF CLUSTER MIGRATE "
            "RESTORE SCRIPT EVAL EVALSHA ACL KEYS SORT OBJECT MEMORY CLIENT MONITOR SYNC PSYNC REPLCONF FUNCTION FCALL "
            "FCALL_RO EVAL_RO EVALSHA_RO FAILOVER RESTORE-ASKING")
            .split(u' ');
    const QStringList write =
        QStringLiteral(
            "SET DEL UNLINK HSET HDEL HMSET HINCRBY HINCRBYFLOAT HSETNX LPUSH RPUSH LPOP RPOP LSET LTRIM LINSERT LREM "
            "RPOPLPUSH BRPOPLPUSH BLPOP BRPOP SADD SREM SMOVE SPOP SINTERSTORE SUNIONSTORE SDIFFSTORE ZADD ZREM "
            "ZINCRBY "
            "ZREMRANGEBYRANK ZREMRANGEBYSCORE ZUNIONSTORE ZINTERSTORE INCR DECR INCRBY DECRBY INCRBYFLOAT APPEND "
            "SETBIT "
            "SETRANGE RENAME RENAMENX EXPIRE PEXPIRE EXPIREAT PEXPIREAT PERSIST SETNX SETEX PSETEX MSET MSETNX MOVE "
            "GETSET "
            "BITOP GEOADD GEORADIUS XADD XDEL XTRIM XGROUP XREADGROUP XACK PFADD PFMERGE PUBLISH SWAPDB "
            "GETDEL GETEX BITFIELD COPY LPUSHX RPUSHX LMOVE BLMOVE LMPOP BLMPOP ZPOPMIN ZPOPMAX BZPOPMIN BZPOPMAX "
            "ZMPOP "
            "BZMPOP ZRANGESTORE ZDIFFSTORE ZREMRANGEBYLEX GEORADIUSBYMEMBER GEOSEARCHSTORE XCLAIM XAUTOCLAIM XSETID "
            "SPUBLISH PFDEBUG")
            .split(u' ');
    EXPECT_EQ(RedisGuard::dangerousCommands(), QSet<QString>(dangerous.begin(), dangerous.end()));
    EXPECT_EQ(RedisGuard::writeCommands(), QSet<QString>(write.begin(), write.end()));
    // A command belongs in one list only; the loop below shows that the dangerous ones count as
    // writes without being listed twice.
    EXPECT_FALSE(RedisGuard::dangerousCommands().intersects(RedisGuard::writeCommands()));
    for (const QString& c : dangerous) {
        EXPECT_TRUE(RedisGuard::isWrite({c.toLower()})) << c.toStdString();
    }
}

}  // namespace
}  // namespace virel
