/*
 * Reads a stored date by fixed character positions first and hands whatever does not fit to
 * Timestamp::parse. A nullopt from the quick path therefore means "not this form", not "no date".
 */
#include "app/data/repositories/stored_date.h"

#include <QString>

#include <chrono>

namespace virel {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Does no checking itself: the caller has already verified the length and the digits. For
// "2024-03-01T10:20:30Z", at 5 and count 2 give 3.
int digitsAt(std::string_view s, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) value = value * 10 + (s[at + i] - '0');
    return value;
}

// "YYYY-MM-DDTHH:MM:SS[.fraction]Z", the form toIso8601 writes for UTC; nullopt for anything else.
std::optional<Timestamp> readUtcForm(std::string_view s) {
    using namespace std::chrono;
    // The shortest form, "2024-03-01T10:20:30Z", has 20 characters, so every fixed index up to 19
    // is in bounds after this test.
    if (s.size() < 20 || s.back() != 'Z') return std::nullopt;
    if (s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':') return std::nullopt;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) {
        if (!isDigit(s[i])) return std::nullopt;
    }
    std::size_t at = 19;
    qint64 fraction = 0;
    if (s[at] == '.') {
        ++at;
        int digits = 0;
        while (at < s.size() - 1 && isDigit(s[at])) {
            // Digits beyond microseconds are dropped, as the general parser does.
            if (digits < 6) fraction = fraction * 10 + (s[at] - '0');
            ++digits;
            ++at;
        }
        if (digits == 0) return std::nullopt;
        // Scales a short fraction to microseconds: ".123" is read as 123 and becomes 123000.
        for (int i = digits; i < 6; ++i) fraction *= 10;
    }
    // Only the closing Z may be left; "10:20:30+01Z" stops at the plus sign and goes to the
    // general parser.
    if (at != s.size() - 1) return std::nullopt;
    const year_month_day ymd{year(digitsAt(s, 0, 4)), month(unsigned(digitsAt(s, 5, 2))),
                             day(unsigned(digitsAt(s, 8, 2)))};
    const int hour = digitsAt(s, 11, 2), minute = digitsAt(s, 14, 2), second = digitsAt(s, 17, 2);
    // Out of range: the general parser gives its own answer.
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return Timestamp::utc(sys_days(ymd) + hours(hour) + minutes(minute) + seconds(second) + microseconds(fraction));
}

}  // namespace

std::optional<Timestamp> readStoredDate(std::string_view utf8) {
    if (std::optional<Timestamp> utc = readUtcForm(utf8)) return utc;
    return Timestamp::parse(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

}  // namespace virel
