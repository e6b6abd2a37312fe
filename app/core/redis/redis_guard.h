#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace virel {

// Classifies a Redis command line, given as its words, by its first word only: sub-commands and options play no
// part (CONFIG GET is dangerous, SORT is dangerous even when it only reads). Every dangerous command also
// counts as writing.
class RedisGuard {
  public:
    // The word trimmed and upper-cased.
    static QString normalize(const QString& word);
    static bool isDangerous(const QStringList& words);
    static bool isWrite(const QStringList& words);

    static const QSet<QString>& dangerousCommands();
    static const QSet<QString>& writeCommands();
};

}  // namespace virel
