// The Redis command guard: normalize is idempotent, a dangerous command always counts as writing, and only the
// first word decides.

#include "app/core/redis/redis_guard.h"
#include "fuzz/support/fuzz_support.h"

using namespace virel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const QStringList words = fuzz::remainingText(in).split(u'\n');
    for (const QString& w : words) {
        const QString n = RedisGuard::normalize(w);
        FUZZ_CHECK(RedisGuard::normalize(n) == n, fuzz::quoted(w));
    }
    const bool dangerous = RedisGuard::isDangerous(words);
    FUZZ_CHECK(!dangerous || RedisGuard::isWrite(words), fuzz::quoted(words.join(u' ')));
    FUZZ_CHECK(dangerous == RedisGuard::isDangerous({words.first()}), fuzz::quoted(words.join(u' ')));
    FUZZ_CHECK(RedisGuard::isWrite(words) == RedisGuard::isWrite({words.first()}), fuzz::quoted(words.join(u' ')));
    return 0;
}
