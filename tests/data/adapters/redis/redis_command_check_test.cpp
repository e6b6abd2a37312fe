#include "app/data/adapters/redis/redis_command_check.h"

#include "app/core/errors/virel_exception.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

QString refusal(const QStringList& arguments) {
    try {
        checkRedisCommand(arguments);
    } catch (const ArgumentError& e) {
        return e.message();
    }
    return {};
}

TEST(RedisCommandCheckTest, LimitsCountArgumentsAndCharacters) {
    const QString cjk = QString(8192, QChar(0x4E2D));  // 8192 characters, 24576 UTF-8 bytes
    QString emoji;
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
    for (const auto& r : rows) EXPECT_EQ(refusal(r.arguments), r.refusal) << r.what;
}

TEST(RedisCommandCheckTest, CommandsThatBreakOneReplyPerCommandAreRefused) {
    const QString prefix = QStringLiteral("不支持改变连接应答方式的命令：");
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
        EXPECT_EQ(refusal(r.arguments), r.refused ? prefix + r.arguments.first() : QString())
            << r.arguments.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(RedisCommandCheckTest, ArgumentsAreEncodedAsTheirExactUtf8) {
    const QStringList arguments{QStringLiteral("SET"), QStringLiteral("k\r\nDEL x"),
                                QString::fromUtf8("a\0b\xe4\xb8\xad", 6)};
    const QList<QByteArray> encoded = encodeRedisArguments(arguments);
    ASSERT_EQ(encoded.size(), 3);
    EXPECT_EQ(encoded[1], QByteArray("k\r\nDEL x"));
    EXPECT_EQ(encoded[2], QByteArray("a\0b\xe4\xb8\xad", 6));
}

}  // namespace
}  // namespace virel
