/*
 * Cuts the text before it rewrites line ends, so the limit counts both units of a CR LF pair.
 */
#include "app/core/terminal/terminal_paste.h"

namespace virel {

QString terminalPasteBody(const QString& text, bool bracketed) {
    QString capped = text.left(kTerminalPasteLimit);
    if (!capped.isEmpty() && capped.back().isHighSurrogate()) capped.chop(1);
    QString body;
    body.reserve(capped.size());
    for (qsizetype i = 0; i < capped.size(); ++i) {
        const QChar c = capped.at(i);
        if (c == u'\r') {
            // Skipping the LF keeps a pair one line end: a, CR, LF, b gives a, CR, b outside
            // bracketed mode.
            if (i + 1 < capped.size() && capped.at(i + 1) == u'\n') ++i;
            body.append(bracketed ? u'\n' : u'\r');
        } else if (c == u'\n') {
            body.append(bracketed ? u'\n' : u'\r');
        } else {
            body.append(c);
        }
    }
    return body;
}

}  // namespace virel
