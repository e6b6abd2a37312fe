#pragma once

#include <QString>
#include <QStringList>

namespace virel {

// The Redis console's line as words: trimmed and split at every run of white space, with no quoting (a word
// cannot hold a blank). An empty or blank line gives no words.
QStringList redisCommandWords(const QString& line);

// What the console does with a line before anything is sent.
enum class RedisLineStep {
    nothing,   // an empty line
    readOnly,  // a writing command in read-only mode: refused with "只读模式"
    confirm,   // a dangerous command: sent only after "确认执行"
    send,
};

struct RedisLinePlan {
    QStringList words;
    RedisLineStep step = RedisLineStep::nothing;
    bool dangerous = false;
};

// The guard's steps for a line: every dangerous command counts as writing, so read-only mode refuses it too.
RedisLinePlan planRedisLine(const QString& line, bool readOnly);

}  // namespace virel
