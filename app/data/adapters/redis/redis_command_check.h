#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace virel {

inline constexpr qsizetype redisMaxArguments = 64;
// Counted in Unicode characters, as the cell cap counts them.
inline constexpr qsizetype redisMaxArgumentChars = 8192;

// What the adapter refuses to send, before anything reaches the server: throws ArgumentError "空命令" for an
// empty command, "命令参数过多" for more than 64 arguments, "参数过长" for an argument over 8192 characters, and
// "不支持改变连接应答方式的命令：" + the first argument for a command after which the server's replies would no
// longer answer the commands one for one.
void checkRedisCommand(const QStringList& arguments);

// Whether the command switches the connection out of one-reply-per-command: subscriptions and MONITOR push
// messages of their own, UNSUBSCRIBE and its kin answer once per channel, CLIENT REPLY OFF/SKIP silences
// replies, HELLO 3 switches to a protocol this client cannot read, SYNC/PSYNC turn the connection into a
// replication stream. Every later command would then get another command's reply or wait for one forever.
bool switchesRedisReplyMode(const QStringList& arguments);

// Each argument as UTF-8 bytes, sent with its length so that NUL, CR and LF are data, never framing.
QList<QByteArray> encodeRedisArguments(const QStringList& arguments);

}  // namespace virel
