/*
 * Checks the type of each column an entity reads and turns optional values back into variants for
 * writing. Readers look the column up with find, test for null, then test the type, and report a
 * mismatch through fail. Missing and null count alike for the optional readers, while a wrong type
 * throws in required and optional ones.
 */
#include "app/domain/entities/row_fields.h"

#include "app/core/errors/virel_exception.h"

#include <limits>

namespace virel::rowfields {
namespace {

// A null pointer stands for an absent column, so the message can tell it from a column that holds
// NULL.
QString typeName(const QVariant* value) {
    if (value == nullptr) return QStringLiteral("nothing (missing)");
    if (isNull(*value)) return QStringLiteral("null");
    return QString::fromLatin1(value->metaType().name());
}

// Being noreturn, it lets callers use the value after the check without another branch. A double
// in an asset's port reads: Asset row: column "port" must be an integer or null, got double.
[[noreturn]] void fail(const char* entity, const char* key, const char* expected, const QVariant* value) {
    throw FormatError(QStringLiteral("%1 row: column \"%2\" must be %3, got %4")
                          .arg(QLatin1String(entity), QLatin1String(key), QLatin1String(expected), typeName(value)));
}

// The pointer refers into the row itself and holds as long as the row lives unchanged.
const QVariant* find(const DbRow& row, const char* key) {
    auto it = row.constFind(QLatin1String(key));
    return it == row.constEnd() ? nullptr : &it.value();
}

// Compares the exact type, since toString would also convert numbers and let them pass as text.
bool isText(const QVariant& v) { return v.metaType().id() == QMetaType::QString; }

// Integer types only: a REAL or a boolean in an integer column is damage, not a number to round.
std::optional<qint64> asInteger(const QVariant& v) {
    switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::Long:
        case QMetaType::LongLong:
            return v.toLongLong();
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const qulonglong u = v.toULongLong();
            // A larger unsigned value would turn negative in the cast below.
            if (u > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) return std::nullopt;
            return static_cast<qint64>(u);
        }
        // Text ends here too: "22" is not read as a number.
        default:
            return std::nullopt;
    }
}

std::optional<int> asInt(const QVariant& v) {
    const auto i = asInteger(v);
    // 3000000000 fits qint64 but not int, so it is refused rather than wrapped.
    if (!i || *i < std::numeric_limits<int>::min() || *i > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(*i);
}

}  // namespace

// A variant holding a null QString is valid and typed, so it counts as text and not as SQL NULL.
bool isNull(const QVariant& value) {
    return !value.isValid() || value.metaType() == QMetaType::fromType<std::nullptr_t>();
}

QString requireText(const DbRow& row, const char* entity, const char* key) {
    const QVariant* v = find(row, key);
    if (v == nullptr || isNull(*v) || !isText(*v)) fail(entity, key, "text", v);
    return v->toString();
}

std::optional<QString> optionalText(const DbRow& row, const char* entity, const char* key) {
    const QVariant* v = find(row, key);
    if (v == nullptr || isNull(*v)) return std::nullopt;
    if (!isText(*v)) fail(entity, key, "text or null", v);
    return v->toString();
}

QString textOr(const DbRow& row, const char* entity, const char* key, const QString& fallback) {
    return optionalText(row, entity, key).value_or(fallback);
}

int requireInt(const DbRow& row, const char* entity, const char* key) {
    const QVariant* v = find(row, key);
    std::optional<int> i;
    if (v != nullptr && !isNull(*v)) i = asInt(*v);
    // Missing, null, wrong type and out of range all arrive here with i empty; fail works out from
    // v what to report.
    if (!i) fail(entity, key, "an integer", v);
    return *i;
}

std::optional<int> optionalInt(const DbRow& row, const char* entity, const char* key) {
    const QVariant* v = find(row, key);
    if (v == nullptr || isNull(*v)) return std::nullopt;
    const auto i = asInt(*v);
    if (!i) fail(entity, key, "an integer or null", v);
    return i;
}

std::optional<qint64> optionalInt64(const DbRow& row, const char* entity, const char* key) {
    const QVariant* v = find(row, key);
    if (v == nullptr || isNull(*v)) return std::nullopt;
    const auto i = asInteger(*v);
    if (!i) fail(entity, key, "an integer or null", v);
    return i;
}

std::optional<Timestamp> optionalDate(const DbRow& row, const char* entity, const char* key) {
    const auto text = optionalText(row, entity, key);
    if (!text) return std::nullopt;
    // Bad text is tolerated as "no date", while a column of another type has already thrown in
    // optionalText.
    return Timestamp::parse(*text);
}

QVariant orNull(const std::optional<QString>& value) { return value ? QVariant(*value) : QVariant(); }

QVariant orNull(const std::optional<int>& value) { return value ? QVariant(*value) : QVariant(); }

// The entity itself is not changed, so converting the same dateless entity again later takes a new
// time.
QVariant dateOrNow(const std::optional<Timestamp>& value) {
    return QVariant(value.value_or(Timestamp::nowUtc()).toIso8601());
}

}  // namespace virel::rowfields
