/*
 * Keeps a selection as two raw points, the anchor and the extent, and works out what they cover
 * only when asked. The setters store points as given, in either order and possibly outside the
 * model. range() orders, limits and widens them against the model's present lines, and isActive(),
 * contains() and text() all go through it, so their answers follow the model as lines are trimmed.
 */
#include "virel_terminal/src/terminal_selection.h"

#include "virel_terminal/src/terminal_model.h"

#include <algorithm>

namespace virel {

TerminalSelection::TerminalSelection(const TerminalModel& model, QObject* parent) : QObject(parent), model_(model) {}

void TerminalSelection::begin(TerminalPoint anchor) {
    // Read before active_ is reset: a selection whose lines are all gone already counts as
    // inactive, so dropping it emits nothing.
    const bool was = isActive();
    anchor_ = extent_ = anchor;
    active_ = false;
    if (was) emit changed();
}

void TerminalSelection::extend(TerminalPoint extent) {
    extent_ = extent;
    active_ = true;
    emit changed();
}

void TerminalSelection::select(TerminalPoint anchor, TerminalPoint extent) {
    anchor_ = anchor;
    extent_ = extent;
    active_ = true;
    emit changed();
}

void TerminalSelection::selectScreen() { select({model_.screenTop(), 0}, {model_.lastLine(), model_.columns() - 1}); }

void TerminalSelection::clear() {
    const bool was = isActive();
    active_ = false;
    if (was) emit changed();
}

std::optional<std::pair<TerminalPoint, TerminalPoint>> TerminalSelection::range() const {
    if (!active_) return std::nullopt;
    // Points compare by line, then column: a drag from {7, 3} up to {5, 10} gives start {5, 10}
    // and end {7, 3}.
    TerminalPoint start = std::min(anchor_, extent_);
    TerminalPoint end = std::max(anchor_, extent_);
    const int lastColumn = model_.columns() - 1;
    if (end.line < model_.firstLine() || start.line > model_.lastLine()) return std::nullopt;
    if (start.line < model_.firstLine()) start = {model_.firstLine(), 0};
    if (end.line > model_.lastLine()) end = {model_.lastLine(), lastColumn};
    start.column = std::clamp(start.column, 0, lastColumn);
    end.column = std::clamp(end.column, 0, lastColumn);
    // With a wide glyph in columns 4 and 5, a start at 5 moves back to 4, and below an end at 4
    // moves on to 5.
    if (const TerminalLine* line = model_.line(start.line);
        line && start.column > 0 && line->cell(start.column).isContinuation()) {
        --start.column;
    }
    if (const TerminalLine* line = model_.line(end.line); line && line->cell(end.column).width == 2) {
        ++end.column;
    }
    return std::make_pair(start, end);
}

bool TerminalSelection::contains(qint64 line, int column) const {
    const auto r = range();
    if (!r) return false;
    const TerminalPoint p{line, column};
    // Reading order, not a rectangle: for {5, 10} to {7, 3}, {6, 0} is inside and {7, 4} is not.
    return r->first <= p && p <= r->second;
}

QString TerminalSelection::text() const {
    const auto r = range();
    if (!r) return {};
    QString text;
    for (qint64 n = r->first.line; n <= r->second.line; ++n) {
        const TerminalLine* line = model_.line(n);
        QString row;
        if (line) {
            const int from = n == r->first.line ? r->first.column : 0;
            // A line with used 0 gives -1 here, so the loop is skipped and the row stays empty.
            const int to = n == r->second.line ? std::min(r->second.column, line->used - 1) : line->used - 1;
            for (int col = from; col <= to; ++col) {
                const TerminalCell& c = line->cell(col);
                if (c.isContinuation()) continue;
                if (c.ch == 0) {
                    row.append(u' ');
                    continue;
                }
                row.append(QString::fromUcs4(&c.ch, 1));
                if (c.markCount) {
                    if (const char32_t* marks = line->marksAt(col)) row.append(QString::fromUcs4(marks, c.markCount));
                }
            }
        }
        while (!row.isEmpty() && row.back() == u' ') row.chop(1);
        // Written before each line but the first, so the text gets no closing LF, while an empty
        // line still keeps its place.
        if (n > r->first.line) text.append(u'\n');
        text.append(row);
    }
    return text;
}

}  // namespace virel
