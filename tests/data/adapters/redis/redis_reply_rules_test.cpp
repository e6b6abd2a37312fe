/*
 * Exercises three sets of rules with no server involved: how a reply value is capped, when bulk
 * bytes count as text, and which commands are refused or how they are encoded. The cap tests build
 * values with nested() and measure what survives with bottom(); the command tests go through
 * refusal(), which turns the exception from the check into a string to compare. The size tables
 * put rows on both sides of a limit, so a limit that moves by one fails a row. The tests share no
 * state.
 */
#include "app/core/errors/virel_exception.h"
#include "app/data/adapters/redis/redis_command_check.h"
#include "app/data/adapters/redis/redis_reply.h"
#include "app/data/adapters/redis/redis_reply_cap.h"

#include <QVariantList>

#include <gtest/gtest.h>

namespace virel {
namespace {

// A list nested `levels` deep around the scalar: levels 0 is the scalar itself.
QVariant nested(int levels, const QVariant& inner = QStringLiteral("x")) {
    QVariant value = inner;
    // Each pass wraps the value so far in a one-item list, so nested(2) is [["x"]] with the scalar
    // at depth 2.
    for (int i = 0; i < levels; ++i) value = QVariantList{value};
    return value;
}

// How many list levels survive, and what sits at the bottom of the capped value.
std::pair<int, QVariant> bottom(QVariant value) {
    int levels = 0;
    // An empty list counts as a level too: value(0) then gives an invalid QVariant, which ends the
    // loop instead of reading out of range.
    while (value.typeId() == QMetaType::QVariantList) {
        value = value.toList().value(0);
        ++levels;
    }
    return {levels, value};
}

TEST(RedisReplyCap, NestingIsExpandedToDepthFour) {
    // The top of a reply is depth 0: lists at depths 0..4 are kept, anything at depth 5 reads "<nested>".
    const struct {
        int levels;
        int keptLevels;
        QVariant bottom;
    } rows[] = {
        {0, 0, QStringLiteral("x")},        {1, 1, QStringLiteral("x")},        {4, 4, QStringLiteral("x")},
        {5, 5, QStringLiteral("<nested>")}, {6, 5, QStringLiteral("<nested>")}, {9, 5, QStringLiteral("<nested>")},
    };
    for (const auto& r : rows) {
        // nested(5) has lists at depths 0 to 4 and its scalar at depth 5, so five levels survive
        // and the scalar is replaced. nested(6) has a list at depth 5, which is replaced whole, so
        // the count is five again.
        const auto [levels, value] = bottom(RedisReplyCap::capValue(nested(r.levels)));
        EXPECT_EQ(levels, r.keptLevels) << r.levels;
        EXPECT_EQ(value, r.bottom) << r.levels;
    }
    // Capping from a deeper start counts from there.
    EXPECT_EQ(RedisReplyCap::capValue(QStringLiteral("x"), 5), QVariant(QStringLiteral("<nested>")));
    EXPECT_EQ(RedisReplyCap::capValue(QStringLiteral("x"), 4), QVariant(QStringLiteral("x")));
    // Null stays null at any depth, and an empty list deep down is still a list up to depth 4.
    EXPECT_FALSE(RedisReplyCap::capValue(QVariant(), 7).isValid());
    // The four wrappers take depths 0 to 3, which puts the empty list at depth 4, the last depth
    // where a list is kept.
    EXPECT_EQ(RedisReplyCap::capValue(nested(4, QVariantList{})), nested(4, QVariantList{}));
}

TEST(RedisReplyCap, ListsKeepTwoHundredItemsAndSayHowManyThereWere) {
    const struct {
        int items;
        int kept;
        bool marker;
    } rows[] = {{0, 0, false}, {199, 199, false}, {200, 200, false}, {201, 200, true}, {5000, 200, true}};
    for (const auto& r : rows) {
        QVariantList list;
        for (int i = 0; i < r.items; ++i) list.append(static_cast<qlonglong>(i));
        const QVariantList capped = RedisReplyCap::capValue(list).toList();
        // The marker is an extra item after the kept ones, so 201 items come back as 201 again:
        // 200 values and the marker. A wrong size ends the test here, before the indexing below
        // could run past a shorter list.
        ASSERT_EQ(capped.size(), r.kept + (r.marker ? 1 : 0)) << r.items;
        if (r.kept > 0) {
            // Item i holds the number i, so finding 199 at index 199 shows that the list was cut
            // at its end and not at its front.
            EXPECT_EQ(capped[r.kept - 1], QVariant(static_cast<qlonglong>(r.kept - 1)));
        }
        if (r.marker) {
            EXPECT_EQ(capped.last(), QVariant(QStringLiteral("<截断 共 %1 项>").arg(r.items)));
        }
    }
    // The cap applies at every level.
    QVariantList inner;
    for (int i = 0; i < 201; ++i) inner.append(QStringLiteral("v"));
    // The outer list has one item and is far below the limit, so the marker can only come from
    // capping the inner list.
    const QVariantList outer = RedisReplyCap::capValue(QVariantList{inner}).toList();
    EXPECT_EQ(outer[0].toList().last(), QVariant(QStringLiteral("<截断 共 201 项>")));
}

TEST(RedisReplyCap, ScalarsGoThroughTheCellCap) {
    EXPECT_EQ(RedisReplyCap::capValue(QString(8192, QLatin1Char('a'))).toString().size(), 8192);
    // The suffix is added after the 8192 kept characters and names the length before the cut, so a
    // capped string is longer than 8192.
    EXPECT_EQ(RedisReplyCap::capValue(QString(9000, QLatin1Char('a'))).toString(),
              QString(8192, QLatin1Char('a')) + QStringLiteral("…<截断 9000 字符>"));
    EXPECT_EQ(RedisReplyCap::capValue(QByteArray(9000, '\xff')), QVariant(QStringLiteral("<BLOB 9000B 已省略>")));
    // The string is reached through a list here, which shows that list items get the same cap as a
    // scalar at the top.
    EXPECT_TRUE(RedisReplyCap::capValue(QVariantList{QString(9000, QLatin1Char('b'))})
                    .toList()[0]
                    .toString()
                    .endsWith(QStringLiteral("b…<截断 9000 字符>")));
    EXPECT_EQ(RedisReplyCap::capValue(static_cast<qlonglong>(42)), QVariant(static_cast<qlonglong>(42)));
}

TEST(RedisReplyDecoding, BulkStringsAreTextOnlyWhenTheyAreUtf8) {
    const struct {
        QByteArray bytes;
        bool text;
    } rows[] = {
        {"", true},
        {"plain", true},
        {QByteArray("a\0b", 3), true},
        {"\xe4\xb8\xad\xe6\x96\x87", true},  // 中文
        {"\xef\xbb\xbf"
         "bom",
         true},  // a leading byte-order mark is kept, not eaten
        {"\xff\xfe", false},
        {"\xc3", false},          // cut short
        {"\xc0\xaf", false},      // overlong slash
        {"\xed\xa0\x80", false},  // a surrogate
        {QByteArray("\x00\x80", 2), false},
    };
    for (const auto& r : rows) {
        // The length is passed along with the pointer, so the row with a zero byte in the middle
        // is decoded as three bytes and does not end at the zero.
        const QVariant value = textOrBytes(r.bytes.constData(), r.bytes.size());
        if (r.text) {
            // The type is checked before the content because QVariant converts between QString and
            // QByteArray on request, which would hide a wrong choice.
            ASSERT_EQ(value.typeId(), QMetaType::QString) << r.bytes.toHex().constData();
            // Encoding the text again must give the same bytes. A decoder that dropped the
            // byte-order mark would come back three bytes short.
            EXPECT_EQ(value.toString().toUtf8(), r.bytes) << r.bytes.toHex().constData();
        } else {
            ASSERT_EQ(value.typeId(), QMetaType::QByteArray) << r.bytes.toHex().constData();
            EXPECT_EQ(value.toByteArray(), r.bytes);
        }
    }
}

// Returns the message of the ArgumentError that the check throws, or a null string when the
// command is accepted. A null string equals QString(), which the tables use for accepted rows; an
// exception of another type is not caught and fails the test.
QString refusal(const QStringList& arguments) {
    try {
        RedisCommandCheck::check(arguments);
    } catch (const ArgumentError& e) {
        return e.message();
    }
    return {};
}

TEST(RedisCommandCheck, LimitsCountArgumentsAndCharacters) {
    const QString cjk = QString(8192, QChar(0x4E2D));  // 8192 characters, 24576 UTF-8 bytes
    QString emoji;
    // Each emoji is a surrogate pair, so accepting 8192 of them shows that the limit counts code
    // points, neither UTF-16 units nor bytes. For the same reason the 8193 row adds left(2), one
    // whole emoji.
    for (int i = 0; i < 8192; ++i) emoji += QString::fromUcs4(U"\U0001F600", 1);  // 16384 UTF-16 units
    const QStringList sixtyFour(64, QStringLiteral("k"));
    const struct {
        const char* what;
        QStringList arguments;
        QString refusal;
    } rows[] = {
        {"empty", {}, QStringLiteral("空命令")},
        {"64 arguments", sixtyFour, QString()},
        {"65 arguments", sixtyFour + QStringList{QStringLiteral("k")}, QStringLiteral("命令参数过多")},
        {"65 arguments, one too long", sixtyFour + QStringList{cjk + QLatin1Char('x')}, QStringLiteral("命令参数过多")},
        {"8192 ASCII characters", {QStringLiteral("GET"), QString(8192, QLatin1Char('a'))}, QString()},
        {"8193 ASCII characters", {QStringLiteral("GET"), QString(8193, QLatin1Char('a'))}, QStringLiteral("参数过长")},
        {"8192 CJK characters", {QStringLiteral("GET"), cjk}, QString()},
        {"8192 emoji", {QStringLiteral("GET"), emoji}, QString()},
        {"8193 emoji", {QStringLiteral("GET"), emoji + emoji.left(2)}, QStringLiteral("参数过长")},
        {"too long first argument", {QString(8193, QLatin1Char('G'))}, QStringLiteral("参数过长")},
    };
    // The row with 65 arguments, the last one too long, breaks both limits and expects the message
    // about the count, so the count has to be checked before the lengths.
    for (const auto& r : rows) EXPECT_EQ(refusal(r.arguments), r.refusal) << r.what;
}

TEST(RedisCommandCheck, CommandsThatBreakOneReplyPerCommandAreRefused) {
    const QString prefix = QStringLiteral("不支持改变连接应答方式的命令：");
    // Names match whatever their case and surrounding spaces, and only in first position: GET with
    // the argument SUBSCRIBE passes. CLIENT and HELLO depend on what follows, so CLIENT REPLY ON
    // and HELLO 2 pass while CLIENT REPLY OFF and HELLO 3 do not.
    const struct {
        QStringList arguments;
        bool refused;
    } rows[] = {
        {{QStringLiteral("SUBSCRIBE"), QStringLiteral("news")}, true},
        {{QStringLiteral(" psubscribe "), QStringLiteral("n*")}, true},
        {{QStringLiteral("SSUBSCRIBE"), QStringLiteral("news")}, true},
        {{QStringLiteral("monitor")}, true},
        {{QStringLiteral("UNSUBSCRIBE"), QStringLiteral("a"), QStringLiteral("b")}, true},
        {{QStringLiteral("PUNSUBSCRIBE")}, true},
        {{QStringLiteral("SUNSUBSCRIBE"), QStringLiteral("a")}, true},
        {{QStringLiteral("CLIENT"), QStringLiteral("REPLY"), QStringLiteral("OFF")}, true},
        {{QStringLiteral("client"), QStringLiteral("reply"), QStringLiteral("skip")}, true},
        {{QStringLiteral("CLIENT"), QStringLiteral("REPLY"), QStringLiteral("ON")}, false},
        {{QStringLiteral("CLIENT"), QStringLiteral("LIST")}, false},
        {{QStringLiteral("HELLO"), QStringLiteral("3")}, true},
        {{QStringLiteral("HELLO"), QStringLiteral("2")}, false},
        {{QStringLiteral("HELLO")}, false},
        {{QStringLiteral("SYNC")}, true},
        {{QStringLiteral("PSYNC"), QStringLiteral("?"), QStringLiteral("-1")}, true},
        {{QStringLiteral("PUBLISH"), QStringLiteral("news"), QStringLiteral("hi")}, false},
        {{QStringLiteral("GET"), QStringLiteral("SUBSCRIBE")}, false},
    };
    for (const auto& r : rows) {
        // The message repeats the first argument as it was typed, spaces and case included, so "
        // psubscribe " is expected untrimmed.
        EXPECT_EQ(refusal(r.arguments), r.refused ? prefix + r.arguments.first() : QString())
            << r.arguments.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(RedisCommandCheck, ArgumentsAreEncodedAsTheirExactUtf8) {
    const QStringList arguments{QStringLiteral("SET"), QStringLiteral("k\r\nDEL x"),
                                QString::fromUtf8("a\0b\xe4\xb8\xad", 6)};
    const QList<QByteArray> encoded = RedisCommandCheck::encode(arguments);
    ASSERT_EQ(encoded.size(), 3);
    // The line break stays inside the argument as data; it is neither escaped nor taken as the
    // start of a second command.
    EXPECT_EQ(encoded[1], QByteArray("k\r\nDEL x"));
    // Six bytes: a, a zero byte, b and the three bytes of one CJK character. The explicit length
    // keeps the zero from ending the array early.
    EXPECT_EQ(encoded[2], QByteArray("a\0b\xe4\xb8\xad", 6));
}

}  // namespace
}  // namespace virel
