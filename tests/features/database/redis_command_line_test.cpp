// The Redis console's line: words split at runs of white space with no quoting, and the guard's steps in and
// out of read-only mode.

#include "app/features/database/redis_command_line.h"

#include <gtest/gtest.h>

namespace virel::test {
namespace {

// Checks the two steps between a typed line and a sent command: the split into words, and the plan
// that says whether to send, ask, refuse or do nothing. Both are plain functions run over tables
// of lines, and the plan table gives some lines in both modes because the read-only flag changes
// the step.
TEST(RedisCommandLineTest, WordsAreSplitAtEveryRunOfWhiteSpace) {
    // Quotes are ordinary characters, so "a b" in quotes becomes two words that each keep one
    // quote. The wide blank U+3000 separates words too, and a line of blanks gives an empty list.
    const QList<std::pair<QString, QStringList>> cases{
        {QStringLiteral("PING"), {QStringLiteral("PING")}},
        {QStringLiteral("  GET  my key "), {QStringLiteral("GET"), QStringLiteral("my"), QStringLiteral("key")}},
        {QStringLiteral("SET\ta\n1"), {QStringLiteral("SET"), QStringLiteral("a"), QStringLiteral("1")}},
        {QStringLiteral("SET \"a b\" 1"),
         {QStringLiteral("SET"), QStringLiteral("\"a"), QStringLiteral("b\""), QStringLiteral("1")}},
        {QStringLiteral("GET\u3000键"), {QStringLiteral("GET"), QStringLiteral("键")}},
        {QStringLiteral(""), {}},
        {QStringLiteral(" \t "), {}},
    };
    for (const auto& [line, words] : cases) EXPECT_EQ(redisCommandWords(line), words) << line.toStdString();
}

TEST(RedisCommandLineTest, ReadOnlyRefusesWritesAndDangerousCommandsAskFirst) {
    struct Case {
        QString line;
        bool readOnly;
        RedisLineStep step;
    };
    // Refusal comes before the question: KEYS * is refused in read-only mode and asks only in a
    // writable one.
    const QList<Case> cases{
        {QStringLiteral("PING"), true, RedisLineStep::send},
        {QStringLiteral("get a"), true, RedisLineStep::send},
        {QStringLiteral("SET a 1"), true, RedisLineStep::readOnly},
        {QStringLiteral("SET a 1"), false, RedisLineStep::send},
        // Every dangerous command counts as writing.
        {QStringLiteral("KEYS *"), true, RedisLineStep::readOnly},
        {QStringLiteral("KEYS *"), false, RedisLineStep::confirm},
        {QStringLiteral("flushall"), false, RedisLineStep::confirm},
        {QStringLiteral("   "), false, RedisLineStep::nothing},
        {QString(), true, RedisLineStep::nothing},
    };
    for (const Case& c : cases) {
        const RedisLinePlan plan = planRedisLine(c.line, c.readOnly);
        EXPECT_EQ(plan.step, c.step) << c.line.toStdString() << " " << c.readOnly;
        // The flag stays set for a refused command as well: KEYS in read-only mode has the step
        // readOnly, not confirm, which is why the second half of the condition is needed.
        EXPECT_EQ(plan.dangerous, c.step == RedisLineStep::confirm || c.line.startsWith(QStringLiteral("KEYS")))
            << c.line.toStdString();
    }
}

}  // namespace
}  // namespace virel::test
