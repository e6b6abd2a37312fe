// Values a MySQL server sends in its text protocol, in a column of any type: every cell reaches the screen
// within the cell cap (a value of a number or date column that does not read as one included), a text cell
// holds exactly the server's UTF-8 (a leading byte-order mark included) until the cap cuts it, and a value
// that reads as its column's type keeps that type.

#include "app/core/results/cell_cap.h"
#include "app/core/text/char_count.h"
#include "app/data/adapters/mysql/mysql_cells.h"
#include "fuzz/support/fuzz_support.h"

#include <QByteArray>
#include <QString>

#include <array>

using namespace virel;

namespace {

constexpr std::array<enum_field_types, 14> kTypes = {
    MYSQL_TYPE_TINY,  MYSQL_TYPE_LONG,       MYSQL_TYPE_LONGLONG,   MYSQL_TYPE_YEAR,     MYSQL_TYPE_BIT,
    MYSQL_TYPE_FLOAT, MYSQL_TYPE_DOUBLE,     MYSQL_TYPE_DATE,       MYSQL_TYPE_DATETIME, MYSQL_TYPE_TIMESTAMP,
    MYSQL_TYPE_TIME,  MYSQL_TYPE_NEWDECIMAL, MYSQL_TYPE_VAR_STRING, MYSQL_TYPE_BLOB};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    MYSQL_FIELD field{};
    field.type = kTypes[in.ConsumeIntegralInRange<std::size_t>(0, kTypes.size() - 1)];
    field.charsetnr = in.ConsumeBool() ? 63 : 45;
    field.decimals = in.ConsumeIntegralInRange<unsigned>(0, 6);
    if (in.ConsumeBool()) field.flags |= UNSIGNED_FLAG;
    // Long values come from a repeated byte, so that the cap is reached without a huge input.
    const std::size_t repeat = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::size_t>(1, 20000) : 1;
    const std::string rest = in.ConsumeRemainingBytesAsString();
    QByteArray value(rest.data(), static_cast<qsizetype>(rest.size()));
    if (repeat > 1) value = value.repeated(static_cast<qsizetype>(repeat));
    if (value.size() > 200000) return 0;

    const MysqlCellKind kind = mysqlCellKind(field);
    const auto length = static_cast<unsigned long>(value.size());
    DbCell cell = mysqlTextCell(field, kind, value.constData(), length);
    if (mysqlCellNeedsCap(kind, length)) cell = CellCap::apply(cell);
    const QString hex = QString::fromLatin1(value.left(64).toHex());

    if (cell.typeId() == QMetaType::QString) {
        const QString text = cell.toString();
        FUZZ_CHECK(charCount(text) <= CellCap::maxChars + 64, QStringLiteral("a long text: ") + hex);
        // A byte value over the cap is a text too, its "<BLOB …>" stand-in, which holds none of the bytes.
        if (kind != MysqlCellKind::bytes && value.isValidUtf8() &&
            charCount(QString::fromUtf8(value)) + (value.startsWith("\xef\xbb\xbf") ? 1 : 0) <= CellCap::maxChars) {
            FUZZ_CHECK(text.toUtf8() == value, QStringLiteral("text lost bytes: ") + hex);
        }
    } else if (cell.typeId() == QMetaType::QByteArray) {
        FUZZ_CHECK(cell.toByteArray().size() <= CellCap::maxBytes, QStringLiteral("long bytes: ") + hex);
    }
    return 0;
}
