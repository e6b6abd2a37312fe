#include "virel_terminal/src/terminal_paste.h"

namespace virel {

namespace {

// The C0 controls (ESC among them) but tab and line feed, and the C1 controls. DEL stays: it only erases.
bool isDroppedControl(char16_t u) {
    if (u < 0x20) return u != u'\t' && u != u'\n';
    return u >= 0x80 && u <= 0x9f;
}

}  // namespace

QString terminalPasteBody(const QString& text, bool bracketed) {
    QString capped = text.left(kTerminalPasteLimit);
    // A cut through a pair leaves its first half, which encodes no character.
    if (text.size() > kTerminalPasteLimit && capped.back().isHighSurrogate()) capped.chop(1);
    QString body;
    body.reserve(capped.size());
    for (qsizetype i = 0; i < capped.size(); ++i) {
        char16_t u = capped.at(i).unicode();
        if (u == u'\r') {
            if (i + 1 < capped.size() && capped.at(i + 1) == u'\n') ++i;
            u = u'\n';
        }
        if (isDroppedControl(u)) continue;
        body.append(QChar(u == u'\n' && !bracketed ? u'\r' : u));
    }
    return body;
}

}  // namespace virel
