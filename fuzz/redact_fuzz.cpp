// redact: whatever stands around it, the value after "password=" never reaches the output, and redacting
// twice changes nothing more.

#include "app/core/logging/redact.h"
#include "fuzz/support/fuzz_support.h"

using namespace virel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const QString before = fuzz::shortText(in, 64);
    const QString after = fuzz::remainingText(in);
    // A value no input text holds by chance.
    const QString secret = QStringLiteral("S3cr3t7q");
    if (before.contains(secret) || after.contains(secret)) return 0;

    const QString text = before + QStringLiteral("password=") + secret + after;
    const QString out = redact(text);
    FUZZ_CHECK(!out.contains(secret), fuzz::quoted(text) + " -> " + fuzz::quoted(out));

    const QString plain = redact(after);
    FUZZ_CHECK(redact(plain) == plain, fuzz::quoted(after) + " -> " + fuzz::quoted(plain));
    return 0;
}
