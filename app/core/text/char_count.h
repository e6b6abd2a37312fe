#pragma once

#include <QStringView>

namespace virel {

// Limits that count characters count Unicode characters, so a character outside the Basic Multilingual Plane
// (an emoji, a rare CJK ideograph) counts once and a cut never leaves half of it behind.
qsizetype charCount(QStringView s);
// The first n characters of s.
QStringView leftChars(QStringView s, qsizetype n);

}  // namespace virel
