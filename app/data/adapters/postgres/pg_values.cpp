/*
 * Converts values between PostgreSQL's text format and the program's own types, in both
 * directions. pgCell picks a parser by type identifier and keeps the server's text when a number
 * does not parse whole, so an odd value is shown rather than lost. pgParamText goes the other way
 * for statement parameters, and the last two functions read finished cells.
 */
#include "app/data/adapters/postgres/pg_values.h"

#include "app/core/text/utf8_text.h"
#include "app/data/adapters/postgres/pg_type_oids.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace virel {
namespace {

using namespace pg_type_oids;

// The three special spellings are matched first; anything else must parse to its last character.
// "1.5" gives the double 1.5, while text with a rest, or beyond a double's range, stays text.
DbCell floatCell(const char* value, int length) {
    const std::string_view text(value, size_t(length));
    if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (text == "Infinity") return std::numeric_limits<double>::infinity();
    if (text == "-Infinity") return -std::numeric_limits<double>::infinity();
    double d = 0;
    const auto [end, error] = std::from_chars(value, value + length, d);
    if (error == std::errc() && end == value + length) return d;
    return QString::fromLatin1(value, length);
}

DbCell byteaCell(const char* value) {
    size_t length = 0;
    // libpq needs a zero-terminated string here and allocates the result, which PQfreemem must
    // release after the copy. The copy takes the explicit length, so zero bytes inside the value
    // survive.
    unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(value), &length);
    if (!bytes)
        return textFromUtf8(value, qsizetype(qstrlen(value)));  // out of memory: show the text form rather than nothing
    QByteArray out(reinterpret_cast<const char*>(bytes), qsizetype(length));
    PQfreemem(bytes);
    return out;
}

}  // namespace

DbCell pgCell(Oid type, const char* value, int length, bool isNull) {
    if (isNull) return {};
    switch (type) {
        case kBool:
            return length == 1 && value[0] == 't';
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid: {
            qlonglong n = 0;
            const auto [end, error] = std::from_chars(value, value + length, n);
            // Both tests are needed: from_chars also succeeds on a prefix, so "12x" would pass as
            // 12. A failure leaves the switch and keeps the text.
            if (error == std::errc() && end == value + length) return n;
            break;
        }
        case kFloat4:
        case kFloat8:
            return floatCell(value, length);
        case kBytea:
            return byteaCell(value);
        default:
            break;
    }
    return textFromUtf8(value, length);
}

// Must list the same types as pgCell's switch: a type given a parser there but not here would be
// reported as text.
bool pgCellIsText(Oid type) {
    switch (type) {
        case kBool:
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid:
        case kFloat4:
        case kFloat8:
        case kBytea:
            return false;
        default:
            return true;
    }
}

std::optional<QByteArray> pgParamText(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool() ? QByteArray("true") : QByteArray("false");
        case QMetaType::QByteArray:
            // The bytes 01 ff become \x01ff. Text has to arrive as a QString, since a QByteArray
            // is taken as binary.
            return QByteArray("\\x") + value.toByteArray().toHex();
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = value.toDouble();
            if (std::isnan(d)) return QByteArray("NaN");
            if (std::isinf(d)) return d > 0 ? QByteArray("Infinity") : QByteArray("-Infinity");
            // A double can need 17 significant digits to survive the round trip: 0.1 is sent as
            // 0.10000000000000001.
            return QByteArray::number(d, 'g', 17);
        }
        case QMetaType::QDateTime:
            return value.toDateTime().toString(Qt::ISODateWithMs).toUtf8();
        case QMetaType::QDate:
            return value.toDate().toString(Qt::ISODate).toUtf8();
        case QMetaType::QTime:
            return value.toTime().toString(Qt::ISODateWithMs).toUtf8();
        default:
            return value.toString().toUtf8();
    }
}

std::optional<qint64> pgCellInteger(const DbCell& cell) {
    if (!cell.isValid() || cell.isNull()) return std::nullopt;
    bool ok = false;
    const qint64 n = cell.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<QString> pgCellText(const DbCell& cell) {
    if (!cell.isValid() || cell.isNull()) return std::nullopt;
    return cell.toString();
}

}  // namespace virel
