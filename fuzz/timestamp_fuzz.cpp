// The entities' date reading: any text either fails or gives a timestamp whose own text reads back as the
// same instant and kind; the repositories' reading of stored bytes gives what the general parser gives.

#include "app/data/repositories/stored_date.h"
#include "app/domain/entities/timestamp.h"
#include "fuzz/support/fuzz_support.h"

using namespace virel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const QString text = fuzz::remainingText(in);
    const QByteArray stored = text.toUtf8();
    FUZZ_CHECK(readStoredDate(std::string_view(stored.constData(), static_cast<std::size_t>(stored.size()))) ==
                   Timestamp::parse(QString::fromUtf8(stored)),
               fuzz::quoted(text));
    const std::optional<Timestamp> t = Timestamp::parse(text);
    if (!t) return 0;
    const QString written = t->toIso8601();
    const std::optional<Timestamp> again = Timestamp::parse(written);
    FUZZ_CHECK(again.has_value(), fuzz::quoted(text) + " -> " + fuzz::quoted(written));
    FUZZ_CHECK(again->isUtc() == t->isUtc(), fuzz::quoted(text) + " -> " + fuzz::quoted(written));
    // A local time in the hour that a daylight-saving change repeats may read back as the other one.
    if (t->isUtc()) FUZZ_CHECK(*again == *t, fuzz::quoted(text) + " -> " + fuzz::quoted(written));
    FUZZ_CHECK(again->toIso8601() == written || !t->isUtc(), fuzz::quoted(written));
    return 0;
}
