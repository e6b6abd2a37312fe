#pragma once

#include <QString>
#include <QStringView>

namespace virel {

// Whether every surrogate of the text stands in a high-low pair. Text from a paste, a file or a server may hold
// a lone one; a regular expression then matches nothing at all in it.
bool isWellFormedUtf16(QStringView text);

// The text with every lone surrogate replaced by U+FFFD. The length and every offset stay the same, and a text
// that is already well-formed comes back without a copy.
QString wellFormedUtf16(const QString& text);

}  // namespace virel
