#include "app/domain/entities/timestamp.h"

#include "app/core/text/text_pattern.h"

namespace virel {
namespace {

using namespace std::chrono;

// The range a date may have: 100 million days either side of the epoch, within a 64-bit microsecond count.
constexpr qint64 kMaxMicros = 8'640'000'000'000'000'000LL;
constexpr qint64 kDayMicros = 86'400'000'000LL;
constexpr int kMaxYear = 275'760;

// Seconds east of UTC of the local time zone at the given instant.
qint64 localOffsetSeconds(Timestamp::Micros instant) {
    const qint64 ms = floor<milliseconds>(instant).time_since_epoch().count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).offsetFromUtc();
}

// The instant whose local wall-clock time is `wall` (a wall-clock time counted as if it were UTC). Two
// passes settle the offset across a daylight-saving change.
Timestamp::Micros localWallToInstant(Timestamp::Micros wall) {
    const qint64 first = localOffsetSeconds(wall);
    Timestamp::Micros instant = wall - seconds(first);
    const qint64 second = localOffsetSeconds(instant);
    if (second != first) instant = wall - seconds(second);
    return instant;
}

QString pad(qint64 value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

QString yearText(int year) {
    if (year >= 0 && year <= 9999) return pad(year, 4);
    return (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + pad(year < 0 ? -qint64(year) : year, 6);
}

// The calendar fields of a wall-clock time given as microseconds since the epoch.
QString formatWall(Timestamp::Micros wall) {
    const sys_days day = floor<days>(wall);
    const year_month_day ymd(day);
    const hh_mm_ss<microseconds> tod(wall - day);
    const qint64 micros = tod.subseconds().count();
    QString text = yearText(int(ymd.year())) + QLatin1Char('-') + pad(unsigned(ymd.month()), 2) + QLatin1Char('-') +
                   pad(unsigned(ymd.day()), 2) + QLatin1Char('T') + pad(tod.hours().count(), 2) + QLatin1Char(':') +
                   pad(tod.minutes().count(), 2) + QLatin1Char(':') + pad(tod.seconds().count(), 2) + QLatin1Char('.') +
                   pad(micros / 1000, 3);
    if (micros % 1000 != 0) text += pad(micros % 1000, 3);
    return text;
}

}  // namespace

Timestamp Timestamp::fromMicrosSinceEpoch(qint64 micros, bool isUtc) {
    return Timestamp(Micros(microseconds(micros)), isUtc);
}

Timestamp Timestamp::nowUtc() { return utc(floor<microseconds>(system_clock::now())); }

std::optional<Timestamp> Timestamp::parse(QStringView text) {
    // Date, then optionally a time (hours, minutes, seconds, fraction) and a zone; the separators of the
    // basic format ("20240301T102030") may be left out.
    static const TextPattern re(
        QStringLiteral(R"(^([+-]?[0-9]{4,6})-?([0-9][0-9])-?([0-9][0-9]))"
                       R"((?:[Tt ]([0-9][0-9])(?::?([0-9][0-9])(?::?([0-9][0-9])(?:[.,]([0-9]+))?)?)?)"
                       R"(( ?[zZ]| ?([-+])([0-9][0-9])(?::?([0-9][0-9]))?)?)?$)"));
    const QRegularExpressionMatch m = re.match(text.toString());
    if (!m.hasMatch()) return std::nullopt;

    auto field = [&m](int i) { return m.capturedView(i).isEmpty() ? 0 : m.capturedView(i).toInt(); };
    const int year = m.capturedView(1).toInt();
    // Checked before any arithmetic, which would overflow for six-digit years.
    if (year > kMaxYear || year < -kMaxYear) return std::nullopt;
    const int month = field(2), day = field(3), hour = field(4), minute = field(5), second = field(6);
    const year_month_day ymd{std::chrono::year(year), std::chrono::month(unsigned(month)),
                             std::chrono::day(unsigned(day))};
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;

    qint64 fraction = 0;
    const QStringView digits = m.capturedView(7);
    for (int i = 0; i < 6; ++i) fraction = fraction * 10 + (i < digits.size() ? digits[i].digitValue() : 0);

    Micros wall = sys_days(ymd) + hours(hour) + minutes(minute) + seconds(second) + microseconds(fraction);
    if (wall.time_since_epoch().count() > kMaxMicros + kDayMicros ||
        wall.time_since_epoch().count() < -kMaxMicros - kDayMicros) {
        return std::nullopt;
    }

    std::optional<Timestamp> result;
    if (m.capturedView(8).isEmpty()) {
        result = local(localWallToInstant(wall));
    } else {
        qint64 offsetMinutes = 0;
        if (!m.capturedView(9).isEmpty()) {
            const int offHours = field(10), offMinutes = field(11);
            if (offHours > 23 || offMinutes > 59) return std::nullopt;
            offsetMinutes = (offHours * 60 + offMinutes) * (m.capturedView(9) == u"-" ? -1 : 1);
        }
        result = utc(wall - minutes(offsetMinutes));
    }
    const qint64 micros = result->microsSinceEpoch();
    if (micros > kMaxMicros || micros < -kMaxMicros) return std::nullopt;
    return result;
}

QString Timestamp::toIso8601() const {
    if (utc_) return formatWall(instant_) + QLatin1Char('Z');
    return formatWall(instant_ + seconds(localOffsetSeconds(instant_)));
}

QDateTime Timestamp::toQDateTime() const {
    const qint64 ms = floor<milliseconds>(instant_).time_since_epoch().count();
    return QDateTime::fromMSecsSinceEpoch(ms, utc_ ? Qt::UTC : Qt::LocalTime);
}

}  // namespace virel
