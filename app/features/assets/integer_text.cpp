/*
 * Reads the text front to back: sign, base prefix, digit check, then a conversion whose magnitude
 * is held against the range of int.
 */
#include "app/features/assets/integer_text.h"

#include <limits>

namespace virel {

std::optional<int> readIntegerText(const QString& text) {
    QStringView rest(text);
    bool negative = false;
    if (rest.startsWith(u'+') || rest.startsWith(u'-')) {
        negative = rest.front() == u'-';
        rest = rest.mid(1);
    }
    int base = 10;
    if (rest.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        rest = rest.mid(2);
    }
    // Catches an empty text, a lone sign and a bare "0x".
    if (rest.isEmpty()) return std::nullopt;
    // toULongLong alone would also take blanks, a second sign or a second "0x".
    for (const QChar c : rest) {
        const bool digit = c >= u'0' && c <= u'9';
        const bool hex = (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!digit && !(base == 16 && hex)) return std::nullopt;
    }
    bool ok = false;
    const qulonglong magnitude = rest.toULongLong(&ok, base);
    if (!ok) return std::nullopt;
    // The negative side reaches one further: "-2147483648" reads, "2147483648" does not.
    const qulonglong limit =
        negative ? qulonglong(std::numeric_limits<int>::max()) + 1 : qulonglong(std::numeric_limits<int>::max());
    if (magnitude > limit) return std::nullopt;
    // Negated in 64 bits, because the magnitude 2147483648 does not fit an int until it has its
    // sign.
    return negative ? static_cast<int>(-static_cast<qlonglong>(magnitude)) : static_cast<int>(magnitude);
}

}  // namespace virel
