#pragma once

#include "virel_terminal/src/terminal_model.h"

#include <QString>

namespace virel::test {

// The text of line n of the model (scroll-back or screen): blanks as spaces, trailing blanks dropped.
inline QString lineText(const TerminalModel& model, qint64 n) {
    const TerminalLine* line = model.line(n);
    if (!line) return {};
    QString text;
    for (int c = 0; c < line->used; ++c) {
        const TerminalCell& cell = line->cell(c);
        if (cell.isContinuation()) continue;
        if (cell.ch == 0) {
            text.append(u' ');
            continue;
        }
        text.append(QString::fromUcs4(&cell.ch, 1));
        if (const char32_t* marks = line->marksAt(c)) text.append(QString::fromUcs4(marks, cell.markCount));
    }
    while (text.endsWith(u' ')) text.chop(1);
    return text;
}

// Every kept line, scroll-back and screen, joined with LF.
inline QString allText(const TerminalModel& model) {
    QString text;
    for (qint64 n = model.firstLine(); n <= model.lastLine(); ++n) {
        if (n > model.firstLine()) text.append(u'\n');
        text.append(lineText(model, n));
    }
    return text;
}

}  // namespace virel::test
