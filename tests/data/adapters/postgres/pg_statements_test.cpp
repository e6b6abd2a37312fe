/*
 * Tests the two halves of a PostgreSQL row edit without a server: the builders that turn maps of
 * keys and values into SQL with named placeholders, and the conversions between the server's text
 * and QVariant cells. Statements are compared as whole strings, so spacing and placeholder numbers
 * are part of what is fixed. Conversions are checked in both directions, from server text to cell
 * and from a value to parameter text.
 */
#include "app/core/errors/virel_exception.h"
#include "app/data/adapters/postgres/pg_row_statements.h"
#include "app/data/adapters/postgres/pg_values.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace virel {
namespace {

TEST(PgRowStatementsTest, UpdateNumbersTheKeysAfterTheChanges) {
    // The first map holds the keys and the last one the changes, although the changes come first
    // in the SQL and therefore get the lower numbers.
    const PgNamedStatement s =
        pgUpdateRowStatement({{QStringLiteral("id"), 7}}, QStringLiteral("shop"), QStringLiteral("orders"),
                             {{QStringLiteral("a"), 1}, {QStringLiteral("b"), QStringLiteral("x")}});
    // The row is found by a subquery that stops at the first match, then addressed by table and
    // position together, so equal rows or rows in sibling partitions are left alone.
    EXPECT_EQ(s.sql, QStringLiteral("UPDATE \"shop\".\"orders\" SET \"a\" = @s0, \"b\" = @s1 WHERE (tableoid, ctid) = "
                                    "(SELECT tableoid, ctid FROM \"shop\".\"orders\" WHERE \"id\" = @w2 LIMIT 1)"));
    // Parameters carry their values with their types: 1 and 7 stay integers and are not written
    // into the SQL.
    EXPECT_EQ(s.params,
              (QVariantMap{
                  {QStringLiteral("s0"), 1}, {QStringLiteral("s1"), QStringLiteral("x")}, {QStringLiteral("w2"), 7}}));
}

TEST(PgRowStatementsTest, DeleteAndInsertShapes) {
    const PgNamedStatement d = pgDeleteRowStatement({{QStringLiteral("k1"), 1}, {QStringLiteral("t.k2"), 2}},
                                                    QStringLiteral("s"), QStringLiteral("t"));
    EXPECT_EQ(d.sql, QStringLiteral("DELETE FROM \"s\".\"t\" WHERE (tableoid, ctid) = (SELECT tableoid, ctid FROM "
                                    "\"s\".\"t\" WHERE \"k1\" = @p0 AND \"t\".\"k2\" = @p1 LIMIT 1)"));
    // keys() lists a QVariantMap in ascending order, so this also shows that there are exactly two
    // parameters, numbered from 0.
    EXPECT_EQ(d.params.keys(), (QStringList{QStringLiteral("p0"), QStringLiteral("p1")}));

    const PgNamedStatement i = pgInsertRowStatement(QStringLiteral("s"), QStringLiteral("t"),
                                                    {{QStringLiteral("a"), 1}, {QStringLiteral("b"), QVariant()}});
    EXPECT_EQ(i.sql, QStringLiteral("INSERT INTO \"s\".\"t\" (\"a\", \"b\") VALUES (@v0, @v1)"));
    // The invalid QVariant is kept in the map under v1, matching its placeholder in the SQL.
    EXPECT_EQ(i.params, (QVariantMap{{QStringLiteral("v0"), 1}, {QStringLiteral("v1"), QVariant()}}));
}

TEST(PgRowStatementsTest, TheSchemaAndTableAreCheckedFirst) {
    // An unsafe table wins over a missing key: nothing about the edit is looked at before the names.
    try {
        pgDeleteRowStatement({}, QStringLiteral("s"), QStringLiteral("t;"));
        FAIL();
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("非法标识符"));
    }
    // A 128-character column passes, 129 do not.
    EXPECT_NO_THROW(pgInsertRowStatement(QStringLiteral("s"), QStringLiteral("t"), {{QString(128, u'c'), 1}}));
    // The limit is inclusive: 128 is the last accepted length, and one character more is refused.
    EXPECT_THROW(pgInsertRowStatement(QStringLiteral("s"), QStringLiteral("t"), {{QString(129, u'c'), 1}}),
                 ArgumentError);
}

TEST(PgRowStatementsTest, CreateTextLayout) {
    const QList<DbColumnMeta> columns{
        {QStringLiteral("id"), QStringLiteral("bigint"), false, QStringLiteral("PRI"), QStringLiteral("1"), {}},
        {QStringLiteral("code"), QStringLiteral("text"), false, QStringLiteral("pri"), QString(), {}},
        {QStringLiteral("note"), QStringLiteral("text"), true, QString(), std::nullopt, {}}};
    // Each column is written as name, type, NOT NULL, then DEFAULT, with the key clause after the
    // last column. The two key columns appear in it in column order.
    EXPECT_EQ(pgCreateTableText(QStringLiteral("s"), QStringLiteral("t"), columns),
              QStringLiteral("CREATE TABLE \"s\".\"t\" (\n"
                             "  \"id\" bigint NOT NULL DEFAULT 1,\n"
                             "  \"code\" text NOT NULL,\n"
                             "  \"note\" text,\n"
                             "  PRIMARY KEY (\"id\", \"code\")\n"
                             ");"));
    const QList<DbColumnMeta> odd{{QStringLiteral("bad name"), QStringLiteral("text"), true, {}, {}, {}}};
    EXPECT_THROW(pgCreateTableText(QStringLiteral("s"), QStringLiteral("t"), odd), ArgumentError);
    // Without columns there is no table to describe, which is reported as a StateError.
    EXPECT_THROW(pgCreateTableText(QStringLiteral("s"), QStringLiteral("t"), {}), StateError);
}

TEST(PgValuesTest, CellsFromTheServersText) {
    // The numbers are the fixed type OIDs of PostgreSQL's built-in types; the conversion picks the
    // cell's type by them.
    constexpr Oid boolOid = 16, byteaOid = 17, int8Oid = 20, int4Oid = 23, float8Oid = 701, numericOid = 1700,
                  timestampOid = 1114;
    // The length passed on is a count of bytes, not characters, and does not include the
    // terminating zero.
    const auto cell = [](Oid type, const char* text, bool isNull = false) {
        return pgCell(type, text, int(qstrlen(text)), isNull);
    };
    EXPECT_TRUE(cell(int4Oid, "", true).isNull());
    EXPECT_EQ(cell(boolOid, "t"), QVariant(true));
    EXPECT_EQ(cell(boolOid, "f"), QVariant(false));
    // The smallest 64-bit value has no positive counterpart in range, so a parser that reads the
    // digits first and negates afterwards would overflow here.
    EXPECT_EQ(cell(int8Oid, "-9223372036854775808"), QVariant(std::numeric_limits<qlonglong>::min()));
    EXPECT_EQ(cell(float8Oid, "0.1"), QVariant(0.1));
    EXPECT_EQ(cell(float8Oid, "Infinity").toDouble(), std::numeric_limits<double>::infinity());
    // NaN is unequal to itself, so a comparison of variants could not confirm it.
    EXPECT_TRUE(std::isnan(cell(float8Oid, "NaN").toDouble()));
    // In bytea's hex format each pair of digits after \x is one byte: 00ff gives two bytes, the
    // first of them zero.
    EXPECT_EQ(cell(byteaOid, "\\x00ff"), QVariant(QByteArray("\x00\xff", 2)));
    // The backslash and three octal digits stand for one byte, giving a, zero, b. The expected
    // literal is split because \x00b would be read as a single hex escape.
    EXPECT_EQ(cell(byteaOid, "a\\000b"), QVariant(QByteArray("a\x00"
                                                             "b",
                                                             3)));  // the escape format
    // A numeric stays a string: a double holds about 17 significant digits and would lose the end
    // of this 25-digit number.
    EXPECT_EQ(cell(numericOid, "123456789012345678901234.5"), QVariant(QStringLiteral("123456789012345678901234.5")));
    // PostgreSQL's infinite timestamp has no QDateTime equivalent, so the server's word is kept as
    // text.
    EXPECT_EQ(cell(timestampOid, "infinity"), QVariant(QStringLiteral("infinity")));
    EXPECT_EQ(cell(25, "文本"), QVariant(QString::fromUtf8("文本")));
}

TEST(PgValuesTest, ParametersAsText) {
    // nullopt means SQL NULL and is distinct from a text of length zero; a variant holding nullptr
    // counts as NULL too.
    EXPECT_EQ(pgParamText(QVariant()), std::nullopt);
    EXPECT_EQ(pgParamText(QVariant::fromValue(nullptr)), std::nullopt);
    EXPECT_EQ(pgParamText(true), QByteArray("true"));
    EXPECT_EQ(pgParamText(qlonglong(-5)), QByteArray("-5"));
    // Seventeen significant digits are enough to restore any double exactly, hence the long form
    // of 0.1.
    EXPECT_EQ(pgParamText(0.1), QByteArray("0.10000000000000001"));
    // NaN and the infinities use the spellings that PostgreSQL itself reads, and the sign is kept.
    EXPECT_EQ(pgParamText(std::numeric_limits<double>::quiet_NaN()), QByteArray("NaN"));
    EXPECT_EQ(pgParamText(-std::numeric_limits<double>::infinity()), QByteArray("-Infinity"));
    EXPECT_EQ(pgParamText(QByteArray("\x00\xff", 2)), QByteArray("\\x00ff"));
    EXPECT_EQ(pgParamText(QString::fromUtf8("é")), QByteArray("\xc3\xa9"));
    // Milliseconds are padded to three digits, so 6 becomes .006, and the Z marks UTC so that the
    // session's time zone cannot shift the value.
    EXPECT_EQ(pgParamText(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6), Qt::UTC)),
              QByteArray("2024-01-02T03:04:05.006Z"));
}

}  // namespace
}  // namespace virel
