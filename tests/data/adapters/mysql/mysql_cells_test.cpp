// MySQL values as cells: what a server sends in any column reaches the screen within the cell cap, and text
// keeps every character the server sent.

#include "app/data/adapters/mysql/mysql_cells.h"
#include "app/core/results/cell_cap.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

namespace virel {
namespace {

MYSQL_FIELD fieldOf(enum_field_types type, unsigned charset = 45) {
    MYSQL_FIELD f{};
    f.type = type;
    f.charsetnr = charset;
    return f;
}

// The text protocol as the adapter reads it: the cell, capped when its length says it may need it.
DbCell read(const MYSQL_FIELD& field, const QByteArray& value) {
    const MysqlCellKind kind = mysqlCellKind(field);
    DbCell cell = mysqlTextCell(field, kind, value.constData(), static_cast<unsigned long>(value.size()));
    if (mysqlCellNeedsCap(kind, static_cast<unsigned long>(value.size()))) cell = CellCap::apply(cell);
    return cell;
}

// A value of a number, date or time column that did not read as one came through whole: a server could send a
// megabyte into an integer column.
TEST(MysqlCellsTest, EveryColumnTypePassesTheCellCap) {
    const QByteArray huge(1 << 20, '9');
    const QByteArray notANumber = QByteArray(20000, 'x');
    const QString capped = CellCap::apply(QString::fromLatin1(notANumber)).toString();
    for (const enum_field_types type :
         {MYSQL_TYPE_TINY, MYSQL_TYPE_LONG, MYSQL_TYPE_LONGLONG, MYSQL_TYPE_YEAR, MYSQL_TYPE_FLOAT, MYSQL_TYPE_DOUBLE,
          MYSQL_TYPE_DATE, MYSQL_TYPE_DATETIME, MYSQL_TYPE_TIMESTAMP, MYSQL_TYPE_TIME, MYSQL_TYPE_NEWDECIMAL,
          MYSQL_TYPE_VAR_STRING}) {
        SCOPED_TRACE(static_cast<int>(type));
        const MYSQL_FIELD field = fieldOf(type);
        EXPECT_EQ(read(field, notANumber), QVariant(capped));
        const DbCell big = read(field, huge);
        ASSERT_EQ(big.typeId(), QMetaType::QString);
        EXPECT_LT(big.toString().size(), CellCap::maxChars + 64);
    }
    // Values that read as their type stay what they are.
    EXPECT_EQ(read(fieldOf(MYSQL_TYPE_LONG), "-42"), QVariant(qlonglong(-42)));
    EXPECT_EQ(read(fieldOf(MYSQL_TYPE_DATE), "2024-02-29"), QVariant(QDate(2024, 2, 29)));
    // Bytes have a cap of their own.
    EXPECT_EQ(read(fieldOf(MYSQL_TYPE_BLOB, 63), QByteArray(CellCap::maxBytes + 1, 'b')),
              CellCap::apply(QByteArray(CellCap::maxBytes + 1, 'b')));
}

TEST(MysqlCellsTest, ALeadingByteOrderMarkStaysInText) {
    const QString bom(QChar(0xFEFF));
    const MYSQL_FIELD text = fieldOf(MYSQL_TYPE_VAR_STRING);
    EXPECT_EQ(read(text,
                   "\xef\xbb\xbf"
                   "abc"),
              QVariant(bom + QStringLiteral("abc")));
    EXPECT_EQ(read(text, "\xef\xbb\xbf\xef\xbb\xbf"), QVariant(bom + bom));
    EXPECT_EQ(mysqlStringCell("\xef\xbb\xbf", 3), QVariant(bom));
}

// A DATETIME read by a prepared statement is the instant its fields name, counted straight from the fields: the
// same value as QDateTime built from a QDate and a QTime, across leap days, century years, both sides of 1970
// and the ends of the type's range; fields that name no date or time keep the server's text.
TEST(MysqlCellsTest, APreparedDateTimeIsTheInstantItsFieldsName) {
    struct Case {
        unsigned year, month, day, hour, minute, second;
        unsigned long micros;
    };
    const Case cases[] = {
        {1000, 1, 1, 0, 0, 0, 0},         {9999, 12, 31, 23, 59, 59, 999999}, {1970, 1, 1, 0, 0, 0, 0},
        {1969, 12, 31, 23, 59, 59, 1000}, {2000, 2, 29, 12, 0, 0, 0},         {2000, 3, 1, 0, 0, 0, 0},
        {1900, 2, 28, 23, 59, 59, 0},     {1900, 3, 1, 0, 0, 0, 0},           {2024, 12, 31, 1, 2, 3, 456000},
        {1600, 2, 29, 6, 7, 8, 9000},     {2100, 1, 31, 18, 30, 0, 0},
    };
    MYSQL_FIELD field = fieldOf(MYSQL_TYPE_DATETIME);
    field.decimals = 3;
    for (const Case& c : cases) {
        MYSQL_TIME t{};
        t.time_type = MYSQL_TIMESTAMP_DATETIME;
        t.year = c.year;
        t.month = c.month;
        t.day = c.day;
        t.hour = c.hour;
        t.minute = c.minute;
        t.second = c.second;
        t.second_part = c.micros;
        const QDateTime expected(QDate(int(c.year), int(c.month), int(c.day)),
                                 QTime(int(c.hour), int(c.minute), int(c.second), int(c.micros / 1000)), Qt::UTC);
        const DbCell cell = mysqlTimeCell(field, MysqlCellKind::dateTime, t);
        ASSERT_EQ(cell.typeId(), QMetaType::QDateTime) << c.year << '-' << c.month << '-' << c.day;
        EXPECT_EQ(cell.toDateTime(), expected) << c.year << '-' << c.month << '-' << c.day;
        EXPECT_EQ(cell.toDateTime().toString(Qt::ISODateWithMs), expected.toString(Qt::ISODateWithMs));
    }
    MYSQL_TIME zero{};
    zero.time_type = MYSQL_TIMESTAMP_DATETIME;
    EXPECT_EQ(mysqlTimeCell(field, MysqlCellKind::dateTime, zero), QVariant(QStringLiteral("0000-00-00 00:00:00.000")));
    MYSQL_TIME february30 = zero;
    february30.year = 2023;
    february30.month = 2;
    february30.day = 30;
    EXPECT_EQ(mysqlTimeCell(field, MysqlCellKind::dateTime, february30).typeId(), QMetaType::QString);
}

}  // namespace
}  // namespace virel
