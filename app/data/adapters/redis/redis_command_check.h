#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace virel {

// What the adapter refuses to send, before anything reaches the server.
class RedisCommandCheck {
  public:
    static constexpr qsizetype maxArguments = 64;
    // Counted in Unicode characters, as the cell cap counts them.
    static constexpr qsizetype maxArgumentChars = 8192;

    // Throws ArgumentError "空命令" for an empty command, "命令参数过多" for more than 64 arguments, "参数过长"
    // for an argument over 8192 characters, and "不支持改变连接应答方式的命令：" + the first argument for a
    // command after which the server's replies would no longer answer the commands one for one.
    static void check(const QStringList& arguments);

    // Whether the command switches the connection out of one-reply-per-command: subscriptions and MONITOR
    // push messages of their own, UNSUBSCRIBE and its kin answer once per channel, CLIENT REPLY OFF/SKIP
    // silences replies, HELLO 3 switches to a protocol this client cannot read, SYNC/PSYNC turn the
    // connection into a replication stream. Every later command would then get another command's reply or
    // wait for one forever.
    static bool switchesReplyMode(const QStringList& arguments);

    // Each argument as UTF-8 bytes, sent with its length so that NUL, CR and LF are data, never framing.
    static QList<QByteArray> encode(const QStringList& arguments);
};

}  // namespace virel
