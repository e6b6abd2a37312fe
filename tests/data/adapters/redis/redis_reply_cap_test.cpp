#include "app/data/adapters/redis/redis_reply_cap.h"

#include <QVariantList>

#include <gtest/gtest.h>

#include <utility>

namespace virel {
namespace {

// A list nested `levels` deep around the scalar: levels 0 is the scalar itself.
QVariant nested(int levels, const QVariant& inner = QStringLiteral("x")) {
    QVariant value = inner;
    for (int i = 0; i < levels; ++i) value = QVariantList{value};
    return value;
}

// How many list levels survive, and what sits at the bottom of the capped value.
std::pair<int, QVariant> bottom(QVariant value) {
    int levels = 0;
    while (value.typeId() == QMetaType::QVariantList) {
        value = value.toList().value(0);
        ++levels;
    }
    return {levels, value};
}

TEST(RedisReplyCapTest, NestingIsExpandedToDepthFour) {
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
        const auto [levels, value] = bottom(capRedisValue(nested(r.levels)));
        EXPECT_EQ(levels, r.keptLevels) << r.levels;
        EXPECT_EQ(value, r.bottom) << r.levels;
    }
    // Capping from a deeper start counts from there.
    EXPECT_EQ(capRedisValue(QStringLiteral("x"), 5), QVariant(QStringLiteral("<nested>")));
    EXPECT_EQ(capRedisValue(QStringLiteral("x"), 4), QVariant(QStringLiteral("x")));
    // Null stays null at any depth, and an empty list deep down is still a list up to depth 4.
    EXPECT_FALSE(capRedisValue(QVariant(), 7).isValid());
    EXPECT_EQ(capRedisValue(nested(4, QVariantList{})), nested(4, QVariantList{}));
}

TEST(RedisReplyCapTest, ListsKeepTwoHundredItemsAndSayHowManyThereWere) {
    const struct {
        int items;
        int kept;
        bool marker;
    } rows[] = {{0, 0, false}, {199, 199, false}, {200, 200, false}, {201, 200, true}, {5000, 200, true}};
    for (const auto& r : rows) {
        QVariantList list;
        for (int i = 0; i < r.items; ++i) list.append(static_cast<qlonglong>(i));
        const QVariantList capped = capRedisValue(list).toList();
        ASSERT_EQ(capped.size(), r.kept + (r.marker ? 1 : 0)) << r.items;
        if (r.kept > 0) {
            EXPECT_EQ(capped[r.kept - 1], QVariant(static_cast<qlonglong>(r.kept - 1)));
        }
        if (r.marker) {
            EXPECT_EQ(capped.last(), QVariant(QStringLiteral("<截断 共 %1 项>").arg(r.items)));
        }
    }
    // The cap applies at every level.
    QVariantList inner;
    for (int i = 0; i < 201; ++i) inner.append(QStringLiteral("v"));
    const QVariantList outer = capRedisValue(QVariantList{inner}).toList();
    EXPECT_EQ(outer[0].toList().last(), QVariant(QStringLiteral("<截断 共 201 项>")));
}

TEST(RedisReplyCapTest, ScalarsGoThroughTheCellCap) {
    EXPECT_EQ(capRedisValue(QString(8192, QLatin1Char('a'))).toString().size(), 8192);
    EXPECT_EQ(capRedisValue(QString(9000, QLatin1Char('a'))).toString(),
              QString(8192, QLatin1Char('a')) + QStringLiteral("…<截断 9000 字符>"));
    EXPECT_EQ(capRedisValue(QByteArray(9000, '\xff')), QVariant(QStringLiteral("<BLOB 9000B 已省略>")));
    EXPECT_TRUE(capRedisValue(QVariantList{QString(9000, QLatin1Char('b'))})
                    .toList()[0]
                    .toString()
                    .endsWith(QStringLiteral("b…<截断 9000 字符>")));
    EXPECT_EQ(capRedisValue(static_cast<qlonglong>(42)), QVariant(static_cast<qlonglong>(42)));
}

}  // namespace
}  // namespace virel
