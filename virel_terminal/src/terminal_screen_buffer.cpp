/*
 * Writes, erases, scrolls and resizes the cells of one terminal screen and records which rows need
 * repainting. Screen rows are mapped onto the ring of lines through top_, so a change of top_
 * alone can scroll the whole screen; smaller full-width scrolls swap lines, and other shapes copy
 * cells. Edits of part of a row change the cells first, then mend wide glyphs cut at the edges,
 * then mark the row dirty. A line's used count, its cells' markCount and its list of marks
 * describe the same content and have to change together. takeDamage hands out the dirty rows and
 * starts a new round.
 */
#include "virel_terminal/src/terminal_screen_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace virel {

void dropMarks(TerminalLine& line, int start, int end) {
    if (line.marks.empty()) return;
    std::erase_if(line.marks, [start, end](const TerminalMarks& m) { return m.column >= start && m.column < end; });
}

namespace {

// A half glyph turned blank keeps its colours, so a coloured background stays painted.
void blankHalf(TerminalLine& line, int col) {
    TerminalCell& c = line.cells[static_cast<std::size_t>(col)];
    // The marks live in the line's list, not in the cell, so they are removed there before the
    // count that announces them is reset.
    if (c.markCount) dropMarks(line, col, col + 1);
    c.ch = 0;
    c.width = 1;
    c.markCount = 0;
}

// Between cells b - 1 and b: a continuation without its head, or a head without its continuation, is blanked.
// Cells past the used ones are blanks, whatever they hold.
void mendBoundary(TerminalLine& line, int b, int columns) {
    // With a wide glyph in columns 4 and 5, a narrow one written at 5 leaves a head at 4 that
    // boundary 5 blanks; written at 4 instead, it leaves a continuation at 5, which the same
    // boundary blanks.
    const TerminalCell* c = line.cells.data();
    const bool continuationAt = b < line.used && c[b].isContinuation();
    const bool headBefore = b > 0 && b - 1 < line.used && c[b - 1].width == 2 && !c[b - 1].isContinuation();
    if (b < columns && continuationAt && !headBefore) blankHalf(line, b);
    if (b > 0 && b <= columns && headBefore && (b == columns || !continuationAt)) blankHalf(line, b - 1);
}

// Reverses the order of rows [first, last); three reversals rotate a scroll region.
template <typename Swap>
void reverseRows(int first, int last, Swap swap) {
    // To scroll A B C D up by one, reversing the first row alone and then the other three gives A
    // D C B, and reversing all four gives B C D A.
    for (--last; first < last; ++first, --last) swap(first, last);
}

}  // namespace

TerminalScreenBuffer::TerminalScreenBuffer(int columns, int rows) : columns_(columns), rows_(rows) {
    lines_.resize(static_cast<std::size_t>(rows));
    for (TerminalLine& line : lines_) line.cells.resize(static_cast<std::size_t>(columns));
    // A new screen has never been painted, so every row starts out damaged.
    dirty_.assign(static_cast<std::size_t>(rows), 1);
    allDirty_ = anyDirty_ = true;
}

// Cells past the used end may hold leftovers from earlier content. Raising the used end without
// this fill would make them visible again.
void TerminalScreenBuffer::extendUsed(TerminalLine& line, int end) {
    if (line.used >= end) return;
    std::fill(line.cells.data() + line.used, line.cells.data() + end, TerminalCell{});
    line.used = end;
}

bool TerminalScreenBuffer::takeGlyphRow(int row) {
    // A negative row turns into a huge unsigned number, so one comparison rejects rows off either
    // end.
    if (static_cast<unsigned>(row) >= static_cast<unsigned>(rows_)) return false;
    glyphRow_ = row;
    // The pointer stays good only while this screen row keeps its line, which is why scrolls that
    // turn or swap lines, and resize, forget the glyph row.
    glyphLine_ = &mutableRow(row);
    markDirty(row);
    return true;
}

// The general way to store a glyph, able to overwrite marks and halves of wide glyphs. A position
// off the screen is ignored.
void TerminalScreenBuffer::putGlyph(int row, int col, const char32_t* chars, int count, int width,
                                    const TerminalCell& pen, std::uint16_t attrs) {
    if (row < 0 || row >= rows_ || col < 0 || col >= columns_) return;
    // A combining mark with no character before it comes from libvterm with width 0; it takes a cell of its own,
    // or it would be stored past the row's used cells and never shown. A character joined by a mark that
    // libvterm counts as wide (U+3099) comes with width 3; no glyph takes more than two cells.
    width = std::clamp(width, 1, 2);
    TerminalLine& line = mutableRow(row);
    // A wide glyph in the last column is cut to one cell: at column 79 of 80, end is 80 and the
    // stored width 1.
    const int end = std::min(col + width, columns_);
    // Blanks the gap when the glyph lands beyond the used cells, as after a cursor jump.
    extendUsed(line, col);
    // The old marks go before the new ones are added below, or the cell would end up with both.
    if (!line.marks.empty()) dropMarks(line, col, end);
    TerminalCell* c = line.cells.data();
    TerminalCell& cell = c[col];
    // Only wide glyphs, new or overwritten, can leave a half behind.
    const bool mend = end - col == 2 || (col < line.used && (cell.width == 2 || cell.isContinuation()));
    cell = pen;
    cell.attrs = attrs;
    cell.ch = chars[0];
    cell.width = static_cast<std::uint8_t>(end - col);
    // The count includes the base character, so a count of 1 leaves no marks; characters beyond
    // kMaxCellChars are dropped.
    const int marks = std::min(count, kMaxCellChars) - 1;
    cell.markCount = static_cast<std::uint8_t>(std::max(marks, 0));
    if (marks > 0) {
        TerminalMarks m;
        m.column = static_cast<std::uint16_t>(col);
        std::copy(chars + 1, chars + 1 + marks, m.marks.begin());
        line.marks.push_back(m);
    }
    if (end - col == 2) {
        TerminalCell& next = c[col + 1];
        next = pen;
        next.attrs = attrs;
        next.ch = TerminalCell::kContinuation;
        next.width = 1;
        next.markCount = 0;
    }
    // Raised before mending, because mendBoundary takes cells past the used end for blanks and
    // would not see the new continuation.
    if (line.used < end) line.used = end;
    if (mend) {
        mendBoundary(line, col, columns_);
        mendBoundary(line, end, columns_);
    }
    markDirty(row);
}

void TerminalScreenBuffer::eraseCells(TerminalLine& line, int start, int end, bool selective,
                                      const TerminalCell& blank) {
    start = std::max(start, 0);
    end = std::min(end, columns_);
    if (start >= end) return;
    const bool plain = blank.isDefaultBlank();
    // Cells past `used` read as default blanks already; any other blank paints them, so they are blanked first.
    if (!plain) extendUsed(line, end);
    // A default blank needs no writing past the used end; for any other blank, extendUsed has just
    // moved that end far enough.
    const int fillEnd = std::min(end, line.used);
    TerminalCell* c = line.cells.data();
    if (selective) {
        for (int i = start; i < fillEnd; ++i) {
            // Protected cells survive a selective erase with their marks, so marks are dropped
            // cell by cell here rather than for the whole range.
            if (c[i].attrs & cellattr::protectedCell) continue;
            if (c[i].markCount) dropMarks(line, i, i + 1);
            c[i] = blank;
        }
    } else {
        if (!line.marks.empty()) dropMarks(line, start, end);
        // An erase that starts past the used end has fillEnd below start; the max turns that into
        // an empty range instead of a reversed one.
        std::fill(c + start, c + std::max(fillEnd, start), blank);
    }
    mendBoundary(line, start, columns_);
    mendBoundary(line, end, columns_);
    // When the erase reaches the used end, the row simply gets shorter: with 50 cells used,
    // erasing 20 to 80 leaves 20. A selective erase may have kept protected cells there, so it
    // leaves the count alone.
    if (plain && !selective && end >= line.used) {
        line.used = std::min(line.used, start);
    }
}

// A default blank only resets the count and leaves the old cells in place. A coloured blank must
// be painted over the full width to show.
void TerminalScreenBuffer::clearRow(TerminalLine& line, const TerminalCell& blank) {
    line.marks.clear();
    if (blank.isDefaultBlank()) {
        line.used = 0;
    } else {
        std::fill(line.cells.data(), line.cells.data() + columns_, blank);
        line.used = columns_;
    }
}

void TerminalScreenBuffer::erase(const TerminalRect& rect, bool selective, const Owner& owner) {
    const int endRow = std::min(rect.endRow, rows_);
    // A selective erase never takes the whole-row path, since clearRow would wipe protected cells
    // too.
    const bool wholeRow = rect.startCol <= 0 && rect.endCol >= columns_ && !selective;
    for (int r = std::max(rect.startRow, 0); r < endRow; ++r) {
        // Asked for each row, because the line attributes in the blank can differ from row to row.
        const TerminalCell b = owner.blankFor(r);
        if (wholeRow) {
            clearRow(mutableRow(r), b);
        } else {
            eraseCells(mutableRow(r), rect.startCol, rect.endCol, selective, b);
        }
        markDirty(r);
    }
}

// Copies src onto dest, rectangles of equal size that may overlap. It leaves the uncovered cells
// for the caller to erase.
void TerminalScreenBuffer::moveCells(const TerminalRect& dest, const TerminalRect& src) {
    const int count = src.endCol - src.startCol;
    const int downward = src.startRow - dest.startRow;
    const int colShift = dest.startCol - src.startCol;
    int first, stop, step;
    // Content moving down is copied from the bottom row up, so that each source row is read before
    // it is overwritten; content moving up goes the other way.
    if (downward < 0) {
        first = dest.endRow - 1;
        stop = dest.startRow - 1;
        step = -1;
    } else {
        first = dest.startRow;
        stop = dest.endRow;
        step = 1;
    }
    std::vector<TerminalMarks> moving;
    for (int r = first; r != stop; r += step) {
        TerminalLine& to = mutableRow(r);
        TerminalLine& from = mutableRow(r + downward);
        // The marks are set aside before the destination's are dropped, because in a sideways move
        // both are the same line and the ranges can overlap.
        moving.clear();
        if (!from.marks.empty()) {
            for (const TerminalMarks& m : from.marks) {
                if (m.column >= src.startCol && m.column < src.endCol) moving.push_back(m);
            }
            dropMarks(from, src.startCol, src.endCol);
        }
        dropMarks(to, dest.startCol, dest.endCol);
        const int fromUsed = from.used;
        const int toUsed = to.used;
        TerminalCell* c = to.cells.data();
        // memmove rather than memcpy, since a sideways move within one line overlaps itself.
        std::memmove(static_cast<void*>(c + dest.startCol), from.cells.data() + src.startCol,
                     static_cast<std::size_t>(count) * sizeof(TerminalCell));
        for (TerminalMarks& m : moving) {
            m.column = static_cast<std::uint16_t>(m.column + colShift);
            to.marks.push_back(m);
        }
        // The cells that came from past the source's used ones, and the gap between the used cells and the
        // moved ones, are blanks once they fall inside the used part.
        const int moved = std::clamp(fromUsed - src.startCol, 0, count);
        const int used = moved > 0 ? std::max(toUsed, dest.startCol + moved) : toUsed;
        if (moved > 0 && toUsed < dest.startCol) std::fill(c + toUsed, c + dest.startCol, TerminalCell{});
        const int staleEnd = std::min(dest.startCol + count, used);
        if (dest.startCol + moved < staleEnd) std::fill(c + dest.startCol + moved, c + staleEnd, TerminalCell{});
        to.used = used;
        // The edges of the moved block may have cut a wide glyph in two, in the block itself or in
        // the cells beside it.
        mendBoundary(to, dest.startCol, columns_);
        mendBoundary(to, dest.endCol, columns_);
        markDirty(r);
    }
}

void TerminalScreenBuffer::scroll(const TerminalRect& area, int downward, int rightward, Owner& owner, bool push) {
    // A line feed at the bottom of a full screen, most scrolls by far: what the general case below does for
    // it, without the clipping and the choice of shape.
    if (downward == 1 && rightward == 0 && rows_ > 1 && area.startRow == 0 && area.endRow == rows_ &&
        area.startCol == 0 && area.endCol == columns_) {
        forgetGlyphRow();
        // The row is pushed before the ring turns, because its line becomes the bottom row and is
        // cleared just below.
        if (push) owner.pushLine(row(0));
        // With 24 rows and top_ at 23, top_ wraps to 0, and the line that was row 0 is now row 23.
        if (++top_ == rows_) top_ = 0;
        clearRow(mutableRow(rows_ - 1), owner.blankFor(rows_ - 1));
        markAllDirty();
        return;
    }
    // Clipped to the screen: no cell outside it is ever touched.
    const TerminalRect rect{std::max(area.startRow, 0), std::min(area.endRow, rows_), std::max(area.startCol, 0),
                            std::min(area.endCol, columns_)};
    if (rect.startRow >= rect.endRow || rect.startCol >= rect.endCol) return;
    const int height = rect.endRow - rect.startRow;
    const int width = rect.endCol - rect.startCol;
    if (std::abs(downward) >= height || std::abs(rightward) >= width) {
        erase(rect, false, owner);
        return;
    }
    if (downward == 0 && rightward == 0) return;

    if (rightward == 0 && rect.startCol == 0 && rect.endCol == columns_) {
        forgetGlyphRow();
        // Swaps whole line objects, so a row's cells, marks and used count travel together without
        // a cell being copied.
        auto swapRows = [this](int a, int b) { std::swap(lines_[physical(a)], lines_[physical(b)]); };
        const bool whole = rect.startRow == 0 && rect.endRow == rows_;
        if (downward > 0) {
            if (push && rect.startRow == 0) {
                // Each row comes back as one scrolling in below, cleared there.
                for (int r = 0; r < downward; ++r) owner.pushLine(row(r));
            }
            if (whole) {
                // downward < rows_ (a larger scroll erased above): no division on every line feed.
                top_ += downward;
                if (top_ >= rows_) top_ -= rows_;
            } else {
                reverseRows(rect.startRow, rect.startRow + downward, swapRows);
                reverseRows(rect.startRow + downward, rect.endRow, swapRows);
                reverseRows(rect.startRow, rect.endRow, swapRows);
            }
            for (int r = rect.endRow - downward; r < rect.endRow; ++r) clearRow(mutableRow(r), owner.blankFor(r));
        } else {
            const int upward = -downward;
            if (whole) {
                top_ -= upward;
                if (top_ < 0) top_ += rows_;
            } else {
                // The same three reversals as above, split at the other end, so that the bottom
                // rows come round to the top, where they are cleared.
                reverseRows(rect.startRow, rect.endRow - upward, swapRows);
                reverseRows(rect.endRow - upward, rect.endRow, swapRows);
                reverseRows(rect.startRow, rect.endRow, swapRows);
            }
            for (int r = rect.startRow; r < rect.startRow + upward; ++r) clearRow(mutableRow(r), owner.blankFor(r));
        }
        if (whole) {
            markAllDirty();
        } else {
            for (int r = rect.startRow; r < rect.endRow; ++r) markDirty(r);
        }
        return;
    }

    // Any other shape moves cells: insert and delete characters, scrolls inside left and right margins.
    TerminalRect dest = rect, src = rect, vacated = rect;
    // Moving columns 2 to 10 left by 3 copies 5 to 10 onto 2 to 7 and then erases 7 to 10. For a
    // negative amount, subtracting it moves the start to the right.
    if (rightward >= 0) {
        dest.endCol = rect.endCol - rightward;
        src.startCol = rect.startCol + rightward;
    } else {
        dest.startCol = rect.startCol - rightward;
        src.endCol = rect.endCol + rightward;
    }
    if (downward >= 0) {
        dest.endRow = rect.endRow - downward;
        src.startRow = rect.startRow + downward;
    } else {
        dest.startRow = rect.startRow - downward;
        src.endRow = rect.endRow + downward;
    }
    moveCells(dest, src);
    if (downward > 0) {
        vacated.startRow = rect.endRow - downward;
    } else if (downward < 0) {
        vacated.endRow = rect.startRow - downward;
    }
    if (rightward > 0) {
        vacated.startCol = rect.endCol - rightward;
    } else if (rightward < 0) {
        vacated.endCol = rect.startCol - rightward;
    }
    erase(vacated, false, owner);
}

void TerminalScreenBuffer::setLineAttrs(int r, std::uint16_t lineAttrs) {
    TerminalLine& line = mutableRow(r);
    // Attributes are stored in cells, so a row that gains some needs all its cells in use.
    // Clearing them needs only the used ones, as the rest read as default blanks.
    if (lineAttrs) extendUsed(line, columns_);
    constexpr std::uint16_t mask = cellattr::doubleWidthLine | cellattr::doubleHeightMask;
    TerminalCell* c = line.cells.data();
    for (int i = 0; i < line.used; ++i) c[i].attrs = static_cast<std::uint16_t>((c[i].attrs & ~mask) | lineAttrs);
    markDirty(r);
}

void TerminalScreenBuffer::setRow(int r, const TerminalLine& line) {
    TerminalLine& to = mutableRow(r);
    // The stored line can be wider than the screen; what lies beyond the last column is left out,
    // and a wide glyph cut there is mended below.
    const int n = std::min(line.used, columns_);
    std::copy(line.cells.begin(), line.cells.begin() + n, to.cells.begin());
    to.used = n;
    to.marks.clear();
    for (const TerminalMarks& m : line.marks) {
        if (m.column < n) to.marks.push_back(m);
    }
    mendBoundary(to, n, columns_);
    markDirty(r);
}

// Builds a fresh set of lines in screen order. columns_, rows_ and top_ keep their old values
// until the loop ends, because physical() needs them to find the old rows.
void TerminalScreenBuffer::resize(int columns, int rows, const TerminalCell& fill) {
    std::vector<TerminalLine> lines(static_cast<std::size_t>(rows));
    const bool plainFill = fill.isDefaultBlank();
    for (int r = 0; r < rows; ++r) {
        TerminalLine& line = lines[static_cast<std::size_t>(r)];
        if (r < rows_) {
            line = std::move(lines_[physical(r)]);
            if (columns < columns_) {
                line.cells.resize(static_cast<std::size_t>(columns));
                dropMarks(line, columns, columns_);
                line.used = std::min(line.used, columns);
                // The new last column may hold the head of a wide glyph whose continuation was
                // just cut off.
                mendBoundary(line, columns, columns);
            } else if (columns > columns_) {
                // The used end is about to become the new width, so unused cells of the old width
                // are blanked first, or their leftovers would show.
                if (!plainFill) extendUsed(line, columns_);
                line.cells.resize(static_cast<std::size_t>(columns), fill);
                if (!plainFill) line.used = columns;
            }
        } else {
            line.cells.assign(static_cast<std::size_t>(columns), fill);
            line.used = plainFill ? 0 : columns;
        }
    }
    lines_ = std::move(lines);
    columns_ = columns;
    rows_ = rows;
    // The new lines start with screen row 0, so the ring starts over with them.
    top_ = 0;
    forgetGlyphRow();
    dirty_.assign(static_cast<std::size_t>(rows), 0);
    markAllDirty();
}

bool TerminalScreenBuffer::rowIsBlank(int r) const {
    // Looks at used cells only, since leftovers past them are not on screen.
    const TerminalLine& line = row(r);
    for (int i = 0; i < line.used; ++i) {
        if (line.cells[static_cast<std::size_t>(i)].ch != 0) return false;
    }
    return true;
}

void TerminalScreenBuffer::markAllDirty() {
    // One flag stands for every row, so a full scroll need not touch the per-row marks.
    allDirty_ = true;
    anyDirty_ = true;
}

std::vector<int> TerminalScreenBuffer::takeDamage(bool& all) {
    all = allDirty_;
    std::vector<int> rows;
    for (int r = 0; r < rows_; ++r) {
        if (allDirty_ || dirty_[static_cast<std::size_t>(r)]) rows.push_back(r);
    }
    std::fill(dirty_.begin(), dirty_.end(), 0);
    // Without this, the next plain glyph on the same row would skip markDirty, and its change
    // would never be reported.
    forgetGlyphRow();
    allDirty_ = anyDirty_ = false;
    return rows;
}

}  // namespace virel
