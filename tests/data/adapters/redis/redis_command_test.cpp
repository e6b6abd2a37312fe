#include "app/data/adapters/redis/redis_errors.h"
#include "tests/data/adapters/redis/support/redis_test_env.h"
#include "tests/support/failure_code.h"

namespace virel::test {
namespace {

class RedisCommandTest : public RedisAdapterTest {
  protected:
    void SetUp() override {
        RedisAdapterTest::SetUp();
        connectWithPassword();
    }
};

TEST_F(RedisCommandTest, ArgumentLimitsAreEnforcedBeforeAnythingIsSent) {
    run({QStringLiteral("SET"), QStringLiteral("k1"), QStringLiteral("v")});
    QStringList exists{QStringLiteral("EXISTS")};
    for (int i = 1; i <= 63; ++i) exists << QStringLiteral("k%1").arg(i);
    EXPECT_EQ(run(exists), QVariant(qlonglong(1)));  // 64 arguments are sent

    const QStringList tooMany = exists + QStringList{QStringLiteral("k64")};
    EXPECT_EQ(failureText(adapter->command(tooMany)), QStringLiteral("Invalid argument(s): 命令参数过多"));
    EXPECT_EQ(failureText(adapter->command({QStringLiteral("EXISTS"), QString(8193, QLatin1Char('k'))})),
              QStringLiteral("Invalid argument(s): 参数过长"));
    EXPECT_EQ(failureText(adapter->command({})), QStringLiteral("Invalid argument(s): 空命令"));
    EXPECT_EQ(raw->commandCalls(QStringLiteral("exists")), 1);

    // 8192 characters pass whatever their width, and come back whole.
    const QString cjk(8192, QChar(0x4E2D));
    EXPECT_EQ(run({QStringLiteral("SET"), QStringLiteral("wide"), cjk}), QVariant(QStringLiteral("OK")));
    EXPECT_EQ(run({QStringLiteral("GET"), QStringLiteral("wide")}), QVariant(cjk));
    EXPECT_EQ(raw->integer({"STRLEN", "wide"}), 8192 * 3);
}

TEST_F(RedisCommandTest, ArgumentsAreBinarySafeAndNeverFramedAsLines) {
    // Each value is one argument however many NUL, CR and LF it holds: nothing after a line break runs as a
    // command of its own.
    const QString values[] = {
        QString::fromUtf8("a\0b", 3),
        QStringLiteral("\r\n"),
        QStringLiteral("v\r\nSET injected 1\r\n"),
        QStringLiteral("v\nFLUSHALL\n"),
        QStringLiteral("*1\r\n$8\r\nFLUSHALL\r\n"),
        QString::fromUtf8("\xef\xbb\xbf"
                          "bom"),
        QString(),
    };
    int n = 0;
    for (const QString& value : values) {
        const QString key = QStringLiteral("k\r\n%1").arg(++n);
        EXPECT_EQ(run({QStringLiteral("SET"), key, value}), QVariant(QStringLiteral("OK")));
        EXPECT_EQ(raw->call({"GET", key.toUtf8()}).toByteArray(), value.toUtf8()) << n;
        EXPECT_EQ(run({QStringLiteral("GET"), key}), QVariant(value)) << n;
    }
    EXPECT_EQ(raw->integer({"DBSIZE"}), n);
    EXPECT_EQ(raw->integer({"EXISTS", "injected"}), 0);
    EXPECT_EQ(raw->commandCalls(QStringLiteral("flushall")), 0);

    // A first word with a line break in it is one unknown command name to the server, not two commands.
    QString message;
    EXPECT_EQ(
        failureCode(adapter->commandGuarded({QStringLiteral("GET\r\nFLUSHALL")}, false, false, std::nullopt), &message),
        rediscode::replyError);
    EXPECT_TRUE(message.startsWith(QLatin1String("ERR unknown command"))) << message.toStdString();
    EXPECT_EQ(raw->integer({"DBSIZE"}), n);
}

TEST_F(RedisCommandTest, ValuesThatAreNotUtf8ComeBackAsTheirBytes) {
    const QByteArray values[] = {QByteArray("\xff\xfe\x00\x01", 4), "\xc3", "\xc0\xaf", QByteArray("\x00\x80", 2)};
    for (const QByteArray& value : values) {
        raw->call({"SET", "bin", value});
        const QVariant read = run({QStringLiteral("GET"), QStringLiteral("bin")});
        ASSERT_EQ(read.typeId(), QMetaType::QByteArray) << value.toHex().constData();
        EXPECT_EQ(read.toByteArray(), value);
    }
    // A NUL inside valid UTF-8 stays text, length and all.
    raw->call({"SET", "nul", QByteArray("x\0y", 3)});
    EXPECT_EQ(run({QStringLiteral("GET"), QStringLiteral("nul")}), QVariant(QString::fromUtf8("x\0y", 3)));
}

TEST_F(RedisCommandTest, RepliesAreCappedInLengthDepthAndSize) {
    QStringList push{QStringLiteral("RPUSH"), QStringLiteral("list")};
    for (int i = 0; i < 62; ++i) push << QStringLiteral("i");
    for (int i = 0; i < 3; ++i) run(push);  // 186 items
    raw->call({"RPUSH", "list", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "last"});
    const QVariantList items =
        run({QStringLiteral("LRANGE"), QStringLiteral("list"), QStringLiteral("0"), QStringLiteral("-1")}).toList();
    ASSERT_EQ(items.size(), 201);
    EXPECT_EQ(items[199], QVariant(QStringLiteral("n")));
    EXPECT_EQ(items[200], QVariant(QStringLiteral("<截断 共 201 项>")));

    // The server's own nesting (a script returning tables in tables) is cut below depth 4.
    const QVariant deep = run({QStringLiteral("EVAL"), QStringLiteral("return {{{{{{1}}}}}}"), QStringLiteral("0")});
    QVariant level = deep;
    for (int depth = 0; depth < 5; ++depth) {
        ASSERT_EQ(level.typeId(), QMetaType::QVariantList) << depth;
        level = level.toList().value(0);
    }
    EXPECT_EQ(level, QVariant(QStringLiteral("<nested>")));

    raw->call({"SET", "long", QByteArray(9000, 'a')});
    raw->call({"SET", "blob", QByteArray(9000, '\xff')});
    EXPECT_EQ(run({QStringLiteral("GET"), QStringLiteral("long")}),
              QVariant(QString(8192, QLatin1Char('a')) + QStringLiteral("…<截断 9000 字符>")));
    EXPECT_EQ(run({QStringLiteral("GET"), QStringLiteral("blob")}), QVariant(QStringLiteral("<BLOB 9000B 已省略>")));
}

TEST_F(RedisCommandTest, GuardRefusalsSendNothing) {
    run({QStringLiteral("SET"), QStringLiteral("a"), QStringLiteral("1")});
    const struct {
        QStringList arguments;
        bool allowDangerous;
        bool allowWrite;
        QString refusal;
    } rows[] = {
        {{QStringLiteral("FLUSHALL")}, false, true, QStringLiteral("Bad state: 高危 Redis 命令已拦截：FLUSHALL")},
        {{QStringLiteral("flushdb")}, false, false, QStringLiteral("Bad state: 高危 Redis 命令已拦截：flushdb")},
        {{QStringLiteral(" FLUSHALL ")}, false, true, QStringLiteral("Bad state: 高危 Redis 命令已拦截： FLUSHALL ")},
        {{QStringLiteral("FLUSHALL")}, true, false, QStringLiteral("Bad state: 只读模式禁止写命令：FLUSHALL")},
        {{QStringLiteral("DEL"), QStringLiteral("a")},
         true,
         false,
         QStringLiteral("Bad state: 只读模式禁止写命令：DEL")},
        {{QStringLiteral("set"), QStringLiteral("b"), QStringLiteral("2")},
         false,
         false,
         QStringLiteral("Bad state: 只读模式禁止写命令：set")},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(failureText(adapter->commandGuarded(r.arguments, r.allowDangerous, r.allowWrite, std::nullopt)),
                  r.refusal);
    }
    EXPECT_EQ(raw->integer({"DBSIZE"}), 1);
    EXPECT_EQ(raw->commandCalls(QStringLiteral("flushall")) + raw->commandCalls(QStringLiteral("flushdb")) +
                  raw->commandCalls(QStringLiteral("del")),
              0);
    // Allowed, the same commands run.
    EXPECT_EQ(await(adapter->commandGuarded({QStringLiteral("GET"), QStringLiteral("a")}, false, false, std::nullopt)),
              QVariant(QStringLiteral("1")));
    EXPECT_EQ(await(adapter->commandGuarded({QStringLiteral("DEL"), QStringLiteral("a")}, false, true, std::nullopt)),
              QVariant(qlonglong(1)));
    EXPECT_EQ(await(adapter->commandGuarded({QStringLiteral("FLUSHDB")}, true, true, std::nullopt)),
              QVariant(QStringLiteral("OK")));
}

TEST_F(RedisCommandTest, CommandsThatWouldSwitchTheReplyModeAreRefused) {
    const QStringList refused[] = {
        {QStringLiteral("SUBSCRIBE"), QStringLiteral("news")},
        {QStringLiteral("psubscribe"), QStringLiteral("n*")},
        {QStringLiteral("SSUBSCRIBE"), QStringLiteral("news")},
        {QStringLiteral("MONITOR")},
        {QStringLiteral("UNSUBSCRIBE"), QStringLiteral("a"), QStringLiteral("b")},
        {QStringLiteral("CLIENT"), QStringLiteral("REPLY"), QStringLiteral("OFF")},
        {QStringLiteral("HELLO"), QStringLiteral("3")},
    };
    for (const QStringList& arguments : refused) {
        EXPECT_EQ(failureText(adapter->commandGuarded(arguments, true, true, std::nullopt)),
                  QStringLiteral("Invalid argument(s): 不支持改变连接应答方式的命令：") + arguments.first());
    }
    for (const char* name :
         {"subscribe", "psubscribe", "ssubscribe", "monitor", "unsubscribe", "client|reply", "hello"}) {
        EXPECT_EQ(raw->commandCalls(QString::fromLatin1(name)), 0) << name;
    }
    // Each command still gets its own reply.
    EXPECT_EQ(run({QStringLiteral("PING")}), QVariant(QStringLiteral("PONG")));
    EXPECT_EQ(run({QStringLiteral("ECHO"), QStringLiteral("mine")}), QVariant(QStringLiteral("mine")));
    EXPECT_EQ(run({QStringLiteral("CLIENT"), QStringLiteral("REPLY"), QStringLiteral("ON")}),
              QVariant(QStringLiteral("OK")));
}

}  // namespace
}  // namespace virel::test
