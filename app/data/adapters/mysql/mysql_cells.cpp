/*
 * Converts MySQL column values into cells for both wire protocols. mysqlCellKind first sorts a
 * column by its field description, and that kind steers everything after it. Values of the text
 * protocol are parsed from characters by mysqlTextCell; for prepared statements
 * mysqlResultBufferType picks the fetch buffer, and the integer, bits, bytes, text and time
 * functions build the cell from what was fetched. A number or date that does not fit its kind
 * becomes text instead of being dropped. The functions share no mutable state.
 */
#include "app/data/adapters/mysql/mysql_cells.h"

#include "app/core/text/utf8_text.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <charconv>
#include <cstdint>
#include <limits>

namespace virel {
namespace {

constexpr unsigned kBinaryCharset = 63;
// QDateTime keeps milliseconds; a column with more fractional digits would lose some.
constexpr unsigned kMaxDateTimeDecimals = 3;

// Reads exactly n characters and needs no terminator, so the caller must have checked the length
// first. With the two to four digits used here the int cannot overflow.
bool digitsAt(const char* s, int n, int& out) {
    out = 0;
    for (int i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// "YYYY-MM-DD"
QDate parseDate(const char* s, unsigned long n) {
    int y, m, d;
    // The length test comes first and guards the indexing after it. Characters past the tenth are
    // ignored, which lets parseDateTime reuse this for its date part.
    if (n < 10 || s[4] != '-' || s[7] != '-' || !digitsAt(s, 4, y) || !digitsAt(s + 5, 2, m) || !digitsAt(s + 8, 2, d))
        return {};
    return QDate(y, m, d);
}

// "YYYY-MM-DD HH:MM:SS[.fff]"
QDateTime parseDateTime(const char* s, unsigned long n) {
    const QDate date = parseDate(s, n);
    int h, mi, sec, ms = 0;
    if (!date.isValid() || n < 19 || s[10] != ' ' || s[13] != ':' || s[16] != ':' || !digitsAt(s + 11, 2, h) ||
        !digitsAt(s + 14, 2, mi) || !digitsAt(s + 17, 2, sec))
        return {};
    if (n > 19) {
        // Accepts one to three fractional digits. A bare trailing dot (n == 20) or a fourth digit
        // yields an invalid value, and the cell then keeps the server's text.
        if (s[19] != '.' || n > 23 || n == 20) return {};
        int frac;
        const int digits = int(n) - 20;
        if (!digitsAt(s + 20, digits, frac)) return {};
        // Scales the fraction to milliseconds: ".5" gives 500, ".25" gives 250 and ".007" gives 7.
        ms = frac * (digits == 1 ? 100 : digits == 2 ? 10 : 1);
    }
    const QTime time(h, mi, sec, ms);
    if (!time.isValid()) return {};
    return QDateTime(date, time, Qt::UTC);
}

// Days from 1970-01-01 to the given proleptic Gregorian date (H. Hinnant's days_from_civil); the caller has
// checked the date.
qint64 daysSinceEpoch(qint64 y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day falls at the end. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe
    // 135080; 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // For m > 2 the -3 is added in unsigned arithmetic; the wraparound cancels out, so March gives
    // 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

QString twoDigits(unsigned v) { return QString::number(v).rightJustified(2, u'0'); }

// A column without a fixed number of decimals (a function's result) shows all six digits when there are any.
QString fraction(unsigned long micros, unsigned decimals) {
    if (decimals > 6) decimals = micros ? 6 : 0;
    if (decimals == 0) return {};
    // Pads to six digits before cutting, so leading zeros survive: 50000 microseconds with 3
    // decimals give ".050".
    return u'.' + QString::number(micros).rightJustified(6, u'0').left(int(decimals));
}

QString dateText(const MYSQL_TIME& t) {
    return QString::number(t.year).rightJustified(4, u'0') + u'-' + twoDigits(t.month) + u'-' + twoDigits(t.day);
}

// The text the server itself writes for the value.
QString temporalText(const MYSQL_FIELD& field, const MYSQL_TIME& t) {
    if (field.type == MYSQL_TYPE_DATE || field.type == MYSQL_TYPE_NEWDATE) return dateText(t);
    const QString clock =
        u':' + twoDigits(t.minute) + u':' + twoDigits(t.second) + fraction(t.second_part, field.decimals);
    if (field.type == MYSQL_TYPE_TIME || field.type == MYSQL_TYPE_TIME2) {
        // A TIME can exceed a day, and the days are folded into the hours: day 2, hour 3 prints as
        // 51. The sign is written only for this type.
        const unsigned long long hours = static_cast<unsigned long long>(t.day) * 24 + t.hour;
        return (t.neg ? QStringLiteral("-") : QString()) + QString::number(hours).rightJustified(2, u'0') + clock;
    }
    return dateText(t) + u' ' + twoDigits(t.hour) + clock;
}

}  // namespace

MysqlCellKind mysqlCellKind(const MYSQL_FIELD& field) {
    switch (field.type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_LONGLONG:
        case MYSQL_TYPE_YEAR:
            return MysqlCellKind::integer;
        case MYSQL_TYPE_BIT:
            return MysqlCellKind::bits;
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
            return MysqlCellKind::floating;
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE:
            return MysqlCellKind::date;
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_TIMESTAMP:
        case MYSQL_TYPE_DATETIME2:
        case MYSQL_TYPE_TIMESTAMP2:
            // A DATETIME(6) column becomes text even for values whose last digits are zero, so the
            // kind is fixed per column and not per value.
            return field.decimals <= kMaxDateTimeDecimals ? MysqlCellKind::dateTime : MysqlCellKind::temporalText;
        case MYSQL_TYPE_TIME:
        case MYSQL_TYPE_TIME2:
            return MysqlCellKind::temporalText;
        // Text keeps a DECIMAL exact, where a double could round it. The case has to be explicit:
        // numeric columns report the binary character set, and the default branch would make them
        // bytes.
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
        case MYSQL_TYPE_NULL:
            return MysqlCellKind::text;
        default:
            // TEXT and BLOB columns share their type codes; only the character set tells them
            // apart.
            return field.charsetnr == kBinaryCharset ? MysqlCellKind::bytes : MysqlCellKind::text;
    }
}

void mysqlSetIntegerCell(DbCell& cell, long long value, bool isUnsigned) {
    // The value is a 64-bit pattern: 18446744073709551615 arrives as -1 and is turned back here.
    // An unsigned value within the signed range stays qlonglong, so 5 has the same cell type from
    // either kind of column.
    if (isUnsigned && value < 0) {
        dbSetCell(cell, static_cast<qulonglong>(value));
    } else {
        dbSetCell(cell, static_cast<qlonglong>(value));
    }
}

DbCell mysqlIntegerCell(long long value, bool isUnsigned) {
    DbCell cell;
    mysqlSetIntegerCell(cell, value, isUnsigned);
    return cell;
}

DbCell mysqlBitsCell(const char* data, unsigned long length) {
    quint64 v = 0;
    // The most significant byte comes first: the bytes 1 and 2 give 258. Eight bytes fill the
    // result, which is the widest BIT(64).
    for (unsigned long i = 0; i < length; ++i) v = (v << 8) | static_cast<unsigned char>(data[i]);
    return mysqlIntegerCell(static_cast<long long>(v), true);
}

// A branch that cannot read the whole value breaks out of the switch and ends in the text cell at
// the bottom, so "0000-00-00" is shown as the server sent it.
DbCell mysqlTextCell(const MYSQL_FIELD& field, MysqlCellKind kind, const char* data, unsigned long length) {
    if (!data) return {};
    switch (kind) {
        case MysqlCellKind::integer: {
            const bool isUnsigned = (field.flags & UNSIGNED_FLAG) != 0;
            // Unsigned columns are parsed separately because values above the signed maximum would
            // be out of range for long long.
            if (isUnsigned) {
                unsigned long long v = 0;
                const auto r = std::from_chars(data, data + length, v);
                // Both checks are needed: from_chars also succeeds on a mere numeric prefix, and
                // the pointer shows whether anything was left over.
                if (r.ec == std::errc() && r.ptr == data + length)
                    return mysqlIntegerCell(static_cast<long long>(v), true);
            } else {
                long long v = 0;
                const auto r = std::from_chars(data, data + length, v);
                if (r.ec == std::errc() && r.ptr == data + length)
                    return QVariant::fromValue(static_cast<qlonglong>(v));
            }
            break;
        }
        case MysqlCellKind::bits:
            return mysqlBitsCell(data, length);
        case MysqlCellKind::floating: {
            double v = 0;
            const auto r = std::from_chars(data, data + length, v);
            if (r.ec == std::errc() && r.ptr == data + length) return v;
            break;
        }
        case MysqlCellKind::date: {
            const QDate d = parseDate(data, length);
            // parseDate ignores trailing characters, so the exact length is checked here.
            if (d.isValid() && length == 10) return d;
            break;
        }
        case MysqlCellKind::dateTime: {
            const QDateTime dt = parseDateTime(data, length);
            if (dt.isValid()) return dt;
            break;
        }
        case MysqlCellKind::bytes:
            return mysqlBytesCell(data, length);
        case MysqlCellKind::temporalText:
        case MysqlCellKind::text:
            break;
    }
    return mysqlStringCell(data, length);
}

DbCell mysqlStringCell(const char* data, unsigned long length) {
    DbCell cell;
    dbSetCell(cell, textFromUtf8(data, qsizetype(length)));
    return cell;
}

DbCell mysqlBytesCell(const char* data, unsigned long length) {
    DbCell cell;
    // The QByteArray copies the data, so the fetch buffer can be reused afterwards; the explicit
    // length keeps embedded NUL bytes.
    dbSetCell(cell, QByteArray(data, qsizetype(length)));
    return cell;
}

// Dates and times that Qt rejects, such as a zero date or the year 0, skip the early returns and
// reach the text form at the end, as does the temporalText kind.
void mysqlSetTimeCell(DbCell& cell, const MYSQL_FIELD& field, MysqlCellKind kind, const MYSQL_TIME& t) {
    if (kind == MysqlCellKind::date) {
        const QDate d(int(t.year), int(t.month), int(t.day));
        if (d.isValid()) {
            dbSetCell(cell, d);
            return;
        }
    } else if (kind == MysqlCellKind::dateTime) {
        // The instant straight from the fields: the same value as QDateTime(QDate, QTime, Qt::UTC), without
        // building a QDate and a QTime for every cell of a page first.
        const int ms = int(t.second_part / 1000);
        // The check must precede daysSinceEpoch, which computes a number for impossible dates too.
        if (QDate::isValid(int(t.year), int(t.month), int(t.day)) &&
            QTime::isValid(int(t.hour), int(t.minute), int(t.second), ms)) {
            const qint64 days = daysSinceEpoch(t.year, t.month, t.day);
            // For 1970-01-02 01:02:03.004, one day and one hour make 25 hours, then 1502 minutes,
            // and the sum is 90123004. The signed days keep dates before 1970 correct.
            const qint64 msecs = ((days * 24 + t.hour) * 60 + t.minute) * 60000 + qint64(t.second) * 1000 + ms;
            dbSetCell(cell, QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC));
            return;
        }
    }
    dbSetCell(cell, temporalText(field, t));
}

DbCell mysqlTimeCell(const MYSQL_FIELD& field, MysqlCellKind kind, const MYSQL_TIME& t) {
    DbCell cell;
    mysqlSetTimeCell(cell, field, kind, t);
    return cell;
}

enum_field_types mysqlResultBufferType(const MYSQL_FIELD& field, MysqlCellKind kind) {
    switch (kind) {
        case MysqlCellKind::integer:
            // Every integer width is widened to 64 bits in the fetch, so one reader,
            // mysqlSetIntegerCell, serves them all.
            return MYSQL_TYPE_LONGLONG;
        case MysqlCellKind::floating:
            return MYSQL_TYPE_DOUBLE;
        case MysqlCellKind::date:
            return MYSQL_TYPE_DATE;
        case MysqlCellKind::dateTime:
            return MYSQL_TYPE_DATETIME;
        case MysqlCellKind::temporalText:
            // Both choices are fetched as a MYSQL_TIME, which temporalText then formats by the
            // column's own type.
            return field.type == MYSQL_TYPE_TIME || field.type == MYSQL_TYPE_TIME2 ? MYSQL_TYPE_TIME
                                                                                   : MYSQL_TYPE_DATETIME;
        // Bits are fetched as raw bytes, the form mysqlBitsCell expects.
        case MysqlCellKind::bits:
        case MysqlCellKind::bytes:
            return MYSQL_TYPE_BLOB;
        case MysqlCellKind::text:
            return MYSQL_TYPE_STRING;
    }
    // Reached only by a value outside the enum, as the switch covers each enumerator.
    return MYSQL_TYPE_STRING;
}

}  // namespace virel
