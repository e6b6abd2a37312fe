/*
 * Screens a command's argument list by count, argument length and effect on the reply stream, and
 * converts a list to bytes for sending. checkRedisCommand rejects by throwing and asks
 * switchesRedisReplyMode last; encodeRedisArguments does no checking of its own, so the check has
 * to come first.
 */
#include "app/data/adapters/redis/redis_command_check.h"

#include "app/core/errors/virel_exception.h"
#include "app/core/redis/redis_guard.h"
#include "app/core/text/char_count.h"

#include <QSet>

namespace virel {

bool switchesRedisReplyMode(const QStringList& arguments) {
    static const QSet<QString> modeCommands = {
        QStringLiteral("SUBSCRIBE"),   QStringLiteral("PSUBSCRIBE"),   QStringLiteral("SSUBSCRIBE"),
        QStringLiteral("UNSUBSCRIBE"), QStringLiteral("PUNSUBSCRIBE"), QStringLiteral("SUNSUBSCRIBE"),
        QStringLiteral("MONITOR"),     QStringLiteral("SYNC"),         QStringLiteral("PSYNC"),
    };
    if (arguments.isEmpty()) return false;
    const QString name = RedisGuard::normalize(arguments.first());
    if (modeCommands.contains(name)) return true;
    // The size test guards both index accesses; CLIENT REPLY without a mode falls through to
    // false.
    if (name == QLatin1String("CLIENT") && arguments.size() >= 3 &&
        RedisGuard::normalize(arguments[1]) == QLatin1String("REPLY")) {
        // Everything except ON counts as a switch, so a misspelt mode is refused along with OFF
        // and SKIP.
        return RedisGuard::normalize(arguments[2]) != QLatin1String("ON");
    }
    // HELLO without a version keeps the protocol; any version but 2 leaves RESP2.
    if (name == QLatin1String("HELLO") && arguments.size() >= 2) {
        // The comparison is textual: HELLO 3 is reported, and so is HELLO 02.
        return RedisGuard::normalize(arguments[1]) != QLatin1String("2");
    }
    return false;
}

void checkRedisCommand(const QStringList& arguments) {
    if (arguments.isEmpty()) throw ArgumentError(QStringLiteral("空命令"));
    if (arguments.size() > redisMaxArguments) throw ArgumentError(QStringLiteral("命令参数过多"));
    // The limit holds for each argument separately, the command name included, not for their sum.
    for (const QString& argument : arguments) {
        // Fewer code units than the limit cannot be more characters than the limit.
        if (argument.size() > redisMaxArgumentChars && charCount(argument) > redisMaxArgumentChars) {
            throw ArgumentError(QStringLiteral("参数过长"));
        }
    }
    if (switchesRedisReplyMode(arguments)) {
        throw ArgumentError(QStringLiteral("不支持改变连接应答方式的命令：") + arguments.first());
    }
}

QList<QByteArray> encodeRedisArguments(const QStringList& arguments) {
    QList<QByteArray> encoded;
    encoded.reserve(arguments.size());
    for (const QString& argument : arguments) encoded.append(argument.toUtf8());
    return encoded;
}

}  // namespace virel
