#pragma once

#include <QString>

namespace virel {

// Text the server printed (process commands, mount points), made safe to show: control characters (a
// terminal escape, a line break inside a name), bidirectional controls (U+202E would show a name reversed
// and disguise the one beside it) and line or paragraph separators become U+FFFD. Shown only as plain text,
// never as markup.
QString plainServerText(const QString& text);

}  // namespace virel
