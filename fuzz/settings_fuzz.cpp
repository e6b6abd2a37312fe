// The settings reader: any file text either gives nothing or settings within their limits that write and read
// back unchanged.

#include "app/core/settings/app_settings.h"
#include "fuzz/support/fuzz_support.h"

using namespace virel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<AppSettings> s = AppSettings::fromFileText(text);
    if (!s) return 0;
    const QString detail = QString::fromUtf8(text);
    FUZZ_CHECK(s->hostMetricsPollSec >= 3 && s->hostMetricsPollSec <= 30, detail);
    const std::optional<AppSettings> again = AppSettings::fromFileText(s->toFileText());
    FUZZ_CHECK(again.has_value(), detail + " -> " + QString::fromUtf8(s->toFileText()));
    FUZZ_CHECK(*again == *s, detail + " -> " + QString::fromUtf8(s->toFileText()));
    return 0;
}
