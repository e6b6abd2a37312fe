/*
 * Checks that two ways of reading a database row agree: in place through DbRowView, and through a
 * DbRow handed to fromMap. The database tests select bound parameters or literals under column
 * names, so no table has to be filled and a value of any type can stand in any column.
 * readBothWays runs both readings inside one database job and returns two lists of outcomes, which
 * the tests compare as a whole, error texts included. The last test needs no database and holds
 * readStoredDate to the results of Timestamp::parse, text by text.
 */
#include "app/data/repositories/asset_rows.h"
#include "app/data/repositories/stored_date.h"

#include "app/core/errors/virel_exception.h"
#include "app/data/database/db_row_view.h"
#include "app/data/database/db_statements.h"
#include "app/data/database/virel_database.h"
#include "tests/data/database/support/db_test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <variant>

namespace virel::test {
namespace {

// What reading a row gave: the entity, or the text of the FormatError it failed with.
template <typename T>
using Outcome = std::variant<T, QString>;

// Only a FormatError becomes part of the outcome; any other exception passes through and fails the
// test. Since the message text is kept, two readings that both fail are equal only if they fail
// with the same words.
template <typename T, typename F>
Outcome<T> outcomeOf(F&& read) {
    try {
        return read();
    } catch (const FormatError& e) {
        return QString::fromUtf8(e.what());
    }
}

// Both readings of every row of one query: in place, and through the DbRow that select gives.
template <typename T, typename Columns, typename Read>
std::pair<QList<Outcome<T>>, QList<Outcome<T>>> readBothWays(VirelDatabase& db, const QString& sql,
                                                             const QVariantList& parameters, Read read) {
    // The job captures the arguments by reference, which holds because await takes the job's
    // result before this function returns. Both queries run in the same job with the same SQL and
    // parameters, so the two lists match row by row.
    auto body = [&](DbStatements& statements) {
        QList<Outcome<T>> inPlace;
        std::optional<Columns> columns;
        statements.selectEach(sql, parameters, [&](const DbRowView& row) {
            // The column positions are looked up on the first row and reused, as all rows of a
            // query share the same columns. This happens outside outcomeOf, so an error thrown
            // here would not be recorded as an outcome; a missing column has to be reported by the
            // read itself.
            if (!columns) columns = Columns::of(row);
            inPlace.append(outcomeOf<T>([&] { return read(row, *columns); }));
        });
        QList<Outcome<T>> viaMap;
        for (const DbRow& row : statements.select(sql, parameters)) {
            viaMap.append(outcomeOf<T>([&] { return T::fromMap(row); }));
        }
        return std::pair(inPlace, viaMap);
    };
    return await(db.run(body));
}

// Used for created_at, while updated_at in the good row has a space instead of the T, no fraction
// and no zone, so that one row takes both date forms through the two readers.
const QString kCanonical = QStringLiteral("2024-03-01T10:20:30.123Z");

// The name points to a string literal and must be compared by its text, as the tests do through
// QLatin1String; comparing the pointers would not be reliable.
struct Column {
    const char* name;
    QVariant value;
};

// A complete, well-formed asset row; a case replaces one column's value or leaves one column out.
QList<Column> goodAssetRow() {
    return {{"id", QStringLiteral("a1")},
            {"name", QStringLiteral("web-01")},
            {"type", QStringLiteral("mysql")},
            {"folder_id", QVariant()},
            {"host", QStringLiteral("10.0.0.5")},
            {"port", qlonglong(3306)},
            {"username", QStringLiteral("root")},
            {"database_name", QVariant()},
            {"notes", QStringLiteral("机房 A")},
            {"sort_order", qlonglong(-3)},
            {"credential_id", QStringLiteral("c1")},
            {"created_at", kCanonical},
            {"updated_at", QStringLiteral("2024-03-01 10:20:30")}};
}

// Gives one placeholder for each column, for example "SELECT ? AS id, ? AS name". The placeholders
// are bound by position, so valuesOf must be given the same list in the same order. A column
// removed from the list is absent from the result, which is not the same as a column holding null.
QString selectOf(const QList<Column>& columns) {
    QStringList parts;
    for (const Column& c : columns) parts.append(QStringLiteral("? AS ") + QLatin1String(c.name));
    return QStringLiteral("SELECT ") + parts.join(QStringLiteral(", "));
}

QVariantList valuesOf(const QList<Column>& columns) {
    QVariantList out;
    for (const Column& c : columns) out.append(c.value);
    return out;
}

using AssetRowsTest = DatabaseTest;

// Whatever a column holds, the row reads to what fromMap gives, or fails with fromMap's error.
TEST_F(AssetRowsTest, AnAssetRowReadsAsFromMapReadsIt) {
    struct Case {
        const char* column;
        std::optional<QVariant> value;  // nullopt: the column is left out
    };
    const QVariant null;
    // The explicit length keeps the zero byte in the middle; without it the array would end after
    // the first byte.
    const QByteArray blob("\x68\x00\x69", 3);
    // The table holds no expected results, as fromMap supplies them. The port values stand on both
    // sides of the 32-bit limits: 2147483647 and -2147483648 fit an int, 2147483648 and
    // -2147483649 do not. Other cases give a column a value of another storage type, such as 22.0
    // or the text "22" for a port.
    const Case cases[] = {
        {"id", std::nullopt},
        {"id", null},
        {"id", qlonglong(7)},
        {"id", blob},
        {"name", QString("")},
        {"name", 1.5},
        {"type", QStringLiteral("HOST")},
        {"type", QStringLiteral("baota")},
        {"type", QStringLiteral("ssh")},
        {"type", QString("")},
        {"type", QStringLiteral("host\u0000")},
        {"folder_id", QStringLiteral("f1")},
        {"folder_id", qlonglong(1)},
        {"host", null},
        {"host", std::nullopt},
        {"host", QString::fromUtf8("a\xF0\x9F\x98\x80")},
        {"host", QStringLiteral("x") + QChar(0) + QStringLiteral("y")},
        {"host", blob},
        {"port", null},
        {"port", std::nullopt},
        {"port", qlonglong(2147483647)},
        {"port", qlonglong(-2147483648LL)},
        {"port", qlonglong(2147483648LL)},
        {"port", qlonglong(-2147483649LL)},
        {"port", 22.0},
        {"port", QStringLiteral("22")},
        {"username", 3.25},
        {"database_name", QStringLiteral("https")},
        {"notes", null},
        {"notes", std::nullopt},
        {"notes", QString("")},
        {"notes", qlonglong(5)},
        {"sort_order", null},
        {"sort_order", qlonglong(9223372036854775807LL)},
        {"sort_order", QStringLiteral("1")},
        {"credential_id", blob},
        {"created_at", null},
        {"created_at", std::nullopt},
        {"created_at", QString("")},
        {"created_at", QStringLiteral("yesterday")},
        {"created_at", QStringLiteral("2024-03-01T10:20:30.123456Z")},
        {"created_at", QStringLiteral("2024-02-30T10:20:30.123Z")},
        {"created_at", QStringLiteral("2024-03-01T10:20:30+02:00")},
        {"created_at", qlonglong(1709288430)},
        {"updated_at", blob},
        {"updated_at", QStringLiteral("2024-03-01T10:20:30.999Z")},
    };
    auto db = open();
    for (const Case& c : cases) {
        QList<Column> row = goodAssetRow();
        // Column names are unique in the row, so the loop stops at the first match. Stopping also
        // matters after removeAt, which moves the later columns down by one index.
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (QLatin1String(row[i].name) != QLatin1String(c.column)) continue;
            if (c.value) {
                row[i].value = *c.value;
            } else {
                row.removeAt(i);
            }
            break;
        }
        // An invalid QVariant has no type name to append, so it is labelled "null" here. The type
        // is part of the label because 22.0 and "22" would otherwise look alike in a failure
        // message.
        SCOPED_TRACE(std::string(c.column) + " = " +
                     (c.value ? c.value->toString().toStdString() + " (" +
                                    (c.value->isValid() ? c.value->typeName() : "null") + ")"
                              : "missing"));
        const auto [inPlace, viaMap] = readBothWays<Asset, AssetColumns>(*db, selectOf(row), valuesOf(row), &readAsset);
        // Two empty lists would compare equal, so the row count is settled before the comparison.
        ASSERT_EQ(inPlace.size(), 1);
        EXPECT_EQ(inPlace, viaMap);
    }
    {
        SCOPED_TRACE("the well-formed row itself");
        const QList<Column> row = goodAssetRow();
        const auto [inPlace, viaMap] = readBothWays<Asset, AssetColumns>(*db, selectOf(row), valuesOf(row), &readAsset);
        ASSERT_EQ(inPlace.size(), 1);
        // Equality would also hold if both readings failed alike. This makes sure that the row
        // every case starts from really gives an Asset, so that a case differs from a readable row
        // in one column only.
        ASSERT_TRUE(std::holds_alternative<Asset>(inPlace[0]));
        EXPECT_EQ(inPlace, viaMap);
    }
    await(db->dispose());
}

TEST_F(AssetRowsTest, ATagRowReadsAsFromMapReadsIt) {
    const QVariant null;
    // Each list gives id, name and color in the order of the placeholders below. The cases put a
    // null or another storage type in one column at a time and leave the other two as good text.
    const QList<QVariantList> rows = {
        {QStringLiteral("t1"), QStringLiteral("prod"), QStringLiteral("#FF0000")},
        {QStringLiteral("t1"), QStringLiteral("prod"), null},
        {QStringLiteral("t1"), QStringLiteral("prod"), qlonglong(255)},
        {QStringLiteral("t1"), null, QStringLiteral("#FF0000")},
        {qlonglong(1), QStringLiteral("prod"), QStringLiteral("#FF0000")},
        {QStringLiteral("t1"), QByteArray("prod"), QStringLiteral("#FF0000")},
    };
    auto db = open();
    for (const QVariantList& values : rows) {
        SCOPED_TRACE(QVariant(values).toStringList().join(QLatin1Char('|')).toStdString());
        const auto [inPlace, viaMap] = readBothWays<Tag, TagColumns>(
            *db, QStringLiteral("SELECT ? AS id, ? AS name, ? AS color"), values, &readTag);
        EXPECT_EQ(inPlace, viaMap);
    }
    // Here the color column is absent from the result, not null, so the lookup of column positions
    // has to cope with a name it cannot find.
    const auto [inPlace, viaMap] =
        readBothWays<Tag, TagColumns>(*db, QStringLiteral("SELECT 't1' AS id, 'prod' AS name"), {}, &readTag);
    EXPECT_EQ(inPlace, viaMap);
    await(db->dispose());
}

// The vault's own form is read without the general parser; every text reads as the general parser reads it.
TEST(StoredDateTest, ReadsEveryTextAsTheGeneralParser) {
    // The texts vary the canonical form in one respect or a few: length of the fraction,
    // separators, letter case, zone, ranges of the date and time fields, and sign. The last one
    // starts with bytes outside ASCII; its literal is split because a hex escape would otherwise
    // take the following "024" as more hex digits.
    const char* const texts[] = {
        "2024-03-01T10:20:30.123Z",
        "2024-03-01T10:20:30.123456Z",
        "2024-03-01T10:20:30.1234567Z",
        "2024-03-01T10:20:30.1Z",
        "2024-03-01T10:20:30Z",
        "2024-03-01T10:20:30.Z",
        "2024-03-01T10:20:30.123z",
        "2024-03-01t10:20:30.123Z",
        "2024-03-01 10:20:30.123Z",
        "2024-03-01T10:20:30,123Z",
        "2024-03-01T10:20:30.123 Z",
        "2024-03-01T10:20:30.123",
        "2024-03-01T10:20:30.123+02:00",
        "2024-03-01T10:20:30.123Z\n",
        "2024-03-01T10:20:30.12a3Z",
        "2024-02-29T23:59:59.999999Z",
        "2023-02-29T00:00:00.000Z",
        "2024-13-01T00:00:00.000Z",
        "2024-00-10T00:00:00.000Z",
        "2024-03-00T00:00:00.000Z",
        "2024-03-01T24:00:00.000Z",
        "2024-03-01T23:60:00.000Z",
        "2024-03-01T23:59:60.000Z",
        "0000-01-01T00:00:00.000Z",
        "9999-12-31T23:59:59.999Z",
        "+2024-03-01T10:20:30.123Z",
        "02024-03-01T10:20:30.123Z",
        "2024-3-01T10:20:30.123Z",
        "20240301T102030Z",
        "2024-03-01",
        "Z",
        "",
        "\xEF\xBC\x92"
        "024-03-01T10:20:30.123Z",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // Two empty results count as equal, so a text that the general parser refuses must be
        // refused here too.
        EXPECT_EQ(readStoredDate(text), Timestamp::parse(QString::fromUtf8(text)));
    }
    // The loop would also pass if both parsers refused this text, so one result is pinned down.
    // Seven fraction digits are cut to six, not rounded: .1234567 gives .123456, where rounding
    // would give .123457.
    const std::optional<Timestamp> read = readStoredDate("2024-03-01T10:20:30.1234567Z");
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->isUtc());
    EXPECT_EQ(read->toIso8601(), QStringLiteral("2024-03-01T10:20:30.123456Z"));
}

}  // namespace
}  // namespace virel::test
