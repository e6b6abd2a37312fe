// The typed integer of the asset editor's port field: a text it reads is a sign, then decimal digits or "0x" and
// hexadecimal digits, nothing else; the value it gives reads back the same from its decimal and hexadecimal
// spellings.

#include "app/features/assets/integer_text.h"
#include "fuzz/support/fuzz_support.h"

using namespace virel;

namespace {

bool wellFormed(QStringView text) {
    if (text.startsWith(u'+') || text.startsWith(u'-')) text = text.mid(1);
    bool hex = false;
    if (text.startsWith(u"0x", Qt::CaseInsensitive)) {
        hex = true;
        text = text.mid(2);
    }
    if (text.isEmpty()) return false;
    for (const QChar c : text) {
        const bool digit = c >= u'0' && c <= u'9';
        const bool letter = (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!digit && !(hex && letter)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const QString text = fuzz::remainingText(in);
    const std::optional<int> value = readIntegerText(text);
    if (!value) return 0;
    const QString detail = fuzz::quoted(text) + " -> " + QString::number(*value);
    FUZZ_CHECK(wellFormed(text), detail);
    FUZZ_CHECK(readIntegerText(QString::number(*value)) == value, detail);
    const qlonglong wide = *value;
    const QString hex = (wide < 0 ? QStringLiteral("-0x") : QStringLiteral("0x")) + QString::number(qAbs(wide), 16);
    FUZZ_CHECK(readIntegerText(hex) == value, detail + " / " + hex);
    return 0;
}
