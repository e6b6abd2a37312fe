#pragma once

#include <QString>
#include <QtGlobal>

namespace virel {

// The longest SQL text the adapters send, in characters; a longer one is refused before anything reaches the
// server, so a pasted dump cannot tie up the connection or the server's parser.
constexpr qsizetype maxSqlTextChars = 262144;

// Fails with ArgumentError "SQL 过长，已拒绝执行" when the text is longer than maxSqlTextChars characters.
void checkSqlTextLength(const QString& sql);

}  // namespace virel
