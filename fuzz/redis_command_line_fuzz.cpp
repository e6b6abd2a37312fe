// The Redis console's line: its words are never empty and hold no white space, they give the line back with
// every gap made one blank, and the plan refuses a writing command in read-only mode and asks before a
// dangerous one, as the guard classifies the words.

#include "app/core/redis/redis_guard.h"
#include "app/features/database/redis_command_line.h"
#include "fuzz/support/fuzz_support.h"

using namespace virel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool readOnly = in.ConsumeBool();
    const QString line = fuzz::remainingText(in);
    const QStringList words = redisCommandWords(line);
    for (const QString& w : words) {
        FUZZ_CHECK(!w.isEmpty(), fuzz::quoted(line));
        for (QChar c : w) FUZZ_CHECK(!c.isSpace(), fuzz::quoted(line));
    }
    FUZZ_CHECK(words.join(u' ') == line.simplified(), fuzz::quoted(line));
    FUZZ_CHECK(redisCommandWords(words.join(u' ')) == words, fuzz::quoted(line));

    const RedisLinePlan plan = planRedisLine(line, readOnly);
    FUZZ_CHECK(plan.words == words, fuzz::quoted(line));
    if (words.isEmpty()) {
        FUZZ_CHECK(plan.step == RedisLineStep::nothing, fuzz::quoted(line));
        return 0;
    }
    const bool write = RedisGuard::isWrite(words);
    FUZZ_CHECK(plan.dangerous == RedisGuard::isDangerous(words), fuzz::quoted(line));
    const RedisLineStep expected = readOnly && write ? RedisLineStep::readOnly
                                   : plan.dangerous  ? RedisLineStep::confirm
                                                     : RedisLineStep::send;
    FUZZ_CHECK(plan.step == expected, fuzz::quoted(line));
    return 0;
}
