/*
 * Walks UTF-16 text one character at a time, taking a surrogate pair as one step and a lone
 * surrogate as one character.
 */
#include "app/core/text/char_count.h"

namespace virel {

namespace {

bool startsPair(QStringView s, qsizetype k) {
    return s[k].isHighSurrogate() && k + 1 < s.size() && s[k + 1].isLowSurrogate();
}

}  // namespace

qsizetype charCount(QStringView s) {
    qsizetype n = 0;
    for (qsizetype k = 0; k < s.size(); ++k, ++n) {
        if (startsPair(s, k)) ++k;
    }
    return n;
}

QStringView leftChars(QStringView s, qsizetype n) {
    qsizetype k = 0;
    for (qsizetype taken = 0; k < s.size() && taken < n; ++k, ++taken) {
        if (startsPair(s, k)) ++k;
    }
    // k counts code units, and stays 0 when n is zero or negative.
    return s.left(k);
}

}  // namespace virel
