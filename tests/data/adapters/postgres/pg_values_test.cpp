/*
 * Checks how PostgreSQL's text form of a value becomes a typed cell, and how a value becomes
 * parameter text, with no server involved. The two directions have to fit together, because a cell
 * read from a page can be sent back as the key of a row edit. Special floats, bytes with zeros,
 * long numerics and byte-order marks are the values where such a round trip could lose something.
 */
#include "app/data/adapters/postgres/pg_values.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace virel {
namespace {

TEST(PgValuesTest, CellsFromTheServersText) {
    constexpr Oid boolOid = 16, byteaOid = 17, int8Oid = 20, int4Oid = 23, float8Oid = 701, numericOid = 1700,
                  timestampOid = 1114;
    const auto cell = [](Oid type, const char* text, bool isNull = false) {
        return pgCell(type, text, int(qstrlen(text)), isNull);
    };
    // With the null flag set the cell is null, whatever its type.
    EXPECT_TRUE(cell(int4Oid, "", true).isNull());
    EXPECT_EQ(cell(boolOid, "t"), QVariant(true));
    EXPECT_EQ(cell(boolOid, "f"), QVariant(false));
    EXPECT_EQ(cell(int8Oid, "-9223372036854775808"), QVariant(std::numeric_limits<qlonglong>::min()));
    EXPECT_EQ(cell(float8Oid, "0.1"), QVariant(0.1));
    EXPECT_EQ(cell(float8Oid, "Infinity").toDouble(), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(cell(float8Oid, "NaN").toDouble()));
    EXPECT_EQ(cell(byteaOid, "\\x00ff"), QVariant(QByteArray("\x00\xff", 2)));
    // Decoding yields 3 bytes from 5 characters, with the zero byte in the middle; the explicit
    // size keeps the comparison from stopping there.
    EXPECT_EQ(cell(byteaOid, "a\\000b"), QVariant(QByteArray("a\x00"
                                                             "b",
                                                             3)));  // the escape format
    // All 25 digits must survive, so numeric is delivered as text and not as a double.
    EXPECT_EQ(cell(numericOid, "123456789012345678901234.5"), QVariant(QStringLiteral("123456789012345678901234.5")));
    EXPECT_EQ(cell(timestampOid, "infinity"), QVariant(QStringLiteral("infinity")));
    EXPECT_EQ(cell(25, "文本"), QVariant(QString::fromUtf8("文本")));
}

// QString::fromUtf8 dropped a leading byte-order mark: the value shown, and the key a row edit sent back, were
// not the server's.
TEST(PgValuesTest, ALeadingByteOrderMarkStaysInText) {
    constexpr Oid textOid = 25, varcharOid = 1043;
    const QString bom(QChar(0xFEFF));
    for (const Oid type : {textOid, varcharOid}) {
        const auto cell = [type](const char* text) { return pgCell(type, text, int(qstrlen(text)), false); };
        // The literal is split after the mark because a, b and c are hex digits and would be
        // absorbed into the last escape.
        EXPECT_EQ(cell("\xef\xbb\xbf"
                       "abc"),
                  QVariant(bom + QStringLiteral("abc")));
        // Two marks in, two marks out: neither one may be dropped, nor an extra one added.
        EXPECT_EQ(cell("\xef\xbb\xbf\xef\xbb\xbf"), QVariant(bom + bom));
        EXPECT_EQ(cell("\xef\xbb\xbf"), QVariant(bom));
        // A mark that is not at the start is ordinary text as well, so keeping the leading one
        // must not disturb this case.
        EXPECT_EQ(cell("a\xef\xbb\xbf"), QVariant(QStringLiteral("a") + bom));
    }
}

TEST(PgValuesTest, ParametersAsText) {
    EXPECT_EQ(pgParamText(QVariant()), std::nullopt);
    EXPECT_EQ(pgParamText(QVariant::fromValue(nullptr)), std::nullopt);
    EXPECT_EQ(pgParamText(true), QByteArray("true"));
    EXPECT_EQ(pgParamText(qlonglong(-5)), QByteArray("-5"));
    // The long form parses back to the same double, which a key comparison on the server depends
    // on.
    EXPECT_EQ(pgParamText(0.1), QByteArray("0.10000000000000001"));
    EXPECT_EQ(pgParamText(std::numeric_limits<double>::quiet_NaN()), QByteArray("NaN"));
    EXPECT_EQ(pgParamText(-std::numeric_limits<double>::infinity()), QByteArray("-Infinity"));
    EXPECT_EQ(pgParamText(QByteArray("\x00\xff", 2)), QByteArray("\\x00ff"));
    EXPECT_EQ(pgParamText(QString::fromUtf8("é")), QByteArray("\xc3\xa9"));
    // The time is written in ISO form with all three millisecond digits and a Z for UTC.
    EXPECT_EQ(pgParamText(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6), Qt::UTC)),
              QByteArray("2024-01-02T03:04:05.006Z"));
}

}  // namespace
}  // namespace virel
