/*
 * Finds surrogates without a partner in one forward scan, which both the check and the repair use.
 */
#include "app/core/text/utf16_text.h"

namespace virel {
namespace {

// The position of the first lone surrogate at or after from, or -1.
qsizetype firstLoneSurrogate(QStringView text, qsizetype from) {
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!c.isSurrogate()) continue;
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            // Steps over the low half, which the next turn would otherwise report as lone.
            ++i;
            continue;
        }
        return i;
    }
    return -1;
}

}  // namespace

bool isWellFormedUtf16(QStringView text) { return firstLoneSurrogate(text, 0) < 0; }

QString wellFormedUtf16(const QString& text) {
    qsizetype lone = firstLoneSurrogate(text, 0);
    if (lone < 0) return text;
    QString out = text;
    while (lone >= 0) {
        out[lone] = QChar::ReplacementCharacter;
        // Everything up to lone is already paired or replaced, so the search need not start over.
        lone = firstLoneSurrogate(out, lone + 1);
    }
    return out;
}

}  // namespace virel
