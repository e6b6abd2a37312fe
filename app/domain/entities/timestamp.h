#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <chrono>
#include <optional>

namespace virel {

// A point in time with microsecond precision, as stored in the vault's date columns. QDateTime keeps only
// milliseconds, so a date written by another program with microseconds would lose them on a round trip.
//
// A timestamp is either UTC (written with a trailing "Z") or local (written as the local wall-clock time
// without a zone), so that a text read back is written exactly as it was.
class Timestamp {
  public:
    using Micros = std::chrono::sys_time<std::chrono::microseconds>;

    // The Unix epoch, UTC.
    constexpr Timestamp() = default;

    static Timestamp utc(Micros instant) { return Timestamp(instant, true); }
    static Timestamp local(Micros instant) { return Timestamp(instant, false); }
    static Timestamp fromMicrosSinceEpoch(qint64 micros, bool isUtc = true);
    static Timestamp nowUtc();

    // An ISO 8601 date or date-time: "2024-03-01", "2024-03-01T10:20:30", "2024-03-01 10:20:30.123456Z",
    // "20240301T102030+0200", ... A text with a zone (Z or an offset) gives a UTC timestamp, one without a
    // zone the local time. Digits of a fraction beyond microseconds are dropped. A field out of range (month
    // 13, February 30, 24:00) or a year beyond +-275760 gives nullopt, as does anything else.
    static std::optional<Timestamp> parse(QStringView text);

    // "2024-03-01T10:20:30.123Z", with three more digits when the microseconds are not zero; a local
    // timestamp has no "Z". Years outside 0..9999 are written with a sign and six digits.
    QString toIso8601() const;

    Micros instant() const { return instant_; }
    qint64 microsSinceEpoch() const { return instant_.time_since_epoch().count(); }
    bool isUtc() const { return utc_; }
    Timestamp toUtc() const { return Timestamp(instant_, true); }
    Timestamp toLocal() const { return Timestamp(instant_, false); }
    // The same instant, to the millisecond.
    QDateTime toQDateTime() const;

    friend bool operator==(const Timestamp&, const Timestamp&) = default;

  private:
    constexpr Timestamp(Micros instant, bool isUtc) : instant_(instant), utc_(isUtc) {}

    Micros instant_{};
    bool utc_ = true;
};

}  // namespace virel
