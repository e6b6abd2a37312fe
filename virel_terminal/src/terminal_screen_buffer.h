#pragma once

#include "virel_terminal/src/terminal_line.h"

#include <cstdint>
#include <vector>

namespace virel {

// A rectangle of cells, rows and columns half-open.
struct TerminalRect {
    int startRow = 0;
    int endRow = 0;
    int startCol = 0;
    int endCol = 0;
};

// The cells of one screen (the primary or the alternate one). Rows form a ring, so that a line feed at the
// bottom moves no cells: it turns the ring, and the row that comes in only forgets its used cells (cells past a
// row's used ones read as blanks whatever they hold; a write past them blanks the gap it opens). A wide glyph
// fills its cell and the next (a continuation); overwriting or erasing either half blanks the other, so no half
// glyph is ever left on screen.
class TerminalScreenBuffer {
  public:
    // What the screen asks of its owner while it erases and scrolls.
    class Owner {
      public:
        // What an erased cell looks like in a row: colours of the pen, attributes of the line (double width
        // and height).
        virtual TerminalCell blankFor(int row) const = 0;
        // Keeps a copy of a row that scrolls off the top; the screen then reuses the row for one scrolling in.
        virtual void pushLine(const TerminalLine& line) = 0;

      protected:
        ~Owner() = default;
    };

    TerminalScreenBuffer(int columns, int rows);

    int columns() const { return columns_; }
    int rows() const { return rows_; }

    const TerminalLine& row(int r) const { return lines_[physical(r)]; }

    // Writes a glyph of width 1 or 2 (the base character and its marks) with the pen's colours and the
    // attributes given.
    void putGlyph(int row, int col, const char32_t* chars, int count, int width, const TerminalCell& pen,
                  std::uint16_t attrs);
    // The same for most glyphs: one character one or two cells wide, with the pen's attributes, over cells that
    // are no half of a wide glyph and hold no marks, or just past the used ones, so that nothing around it
    // needs mending. Returns false, having changed nothing, for any other glyph.
    bool putPlainGlyph(int row, int col, char32_t ch, int width, const TerminalCell& pen) {
        if (row != glyphRow_ && !takeGlyphRow(row)) return false;
        return storePlainGlyph(col, ch, width, pen);
    }
    // The same on the row plain glyphs went to last (false, having changed nothing, on any other row): it calls
    // nothing, so that a caller's common case need not save registers for a call.
    bool putPlainGlyphOnGlyphRow(int row, int col, char32_t ch, int width, const TerminalCell& pen) {
        return row == glyphRow_ && storePlainGlyph(col, ch, width, pen);
    }

  private:
    bool storePlainGlyph(int col, char32_t ch, int width, const TerminalCell& pen) {
        if (col < 0 || static_cast<unsigned>(width - 1) > 1u || col + width > columns_) return false;
        TerminalLine& line = *glyphLine_;
        TerminalCell* c = line.cells.data() + col;
        // Most glyphs come right after the used cells; only one over used cells needs a look at them.
        const int used = line.used - col;
        if (used != 0) {
            const auto plain = [&](int k) {
                return k >= used || (c[k].width == 1 && c[k].markCount == 0 && !c[k].isContinuation());
            };
            if (used < 0 || !plain(0) || (width == 2 && !plain(1))) return false;
        }
        // The pen is a cell of width 1 without marks: each cell is stored whole and then given its character
        // (and the head of a wide glyph its width), rather than put together field by field.
        c[0] = pen;
        c[0].ch = ch;
        if (width == 2) {
            c[0].width = 2;
            c[1] = pen;
            c[1].ch = TerminalCell::kContinuation;
        }
        if (used < width) line.used = col + width;
        return true;
    }

  public:
    void erase(const TerminalRect& rect, bool selective, const Owner& owner);
    // Moves the rectangle's content up (downward > 0) or left (rightward > 0), or the other way for negative
    // amounts, erasing what is uncovered. With push set, rows leaving the top of a full-width scroll that
    // starts at row 0 go to the owner first.
    void scroll(const TerminalRect& rect, int downward, int rightward, Owner& owner, bool push);
    // Gives every cell of the row the line attributes (double width and height bits).
    void setLineAttrs(int row, std::uint16_t lineAttrs);
    // Replaces row r with a line from the scroll-back (the rest of it default blanks).
    void setRow(int r, const TerminalLine& line);
    // Keeps the top-left cells; new cells take fill.
    void resize(int columns, int rows, const TerminalCell& fill);
    // Whether the row holds no character at all (colours do not count).
    bool rowIsBlank(int r) const;

    // Damage: rows changed since the last takeDamage.
    bool hasDamage() const { return anyDirty_; }
    void markAllDirty();
    // Returns the damaged rows, in order, and clears them.
    std::vector<int> takeDamage(bool& all);

  private:
    int physical(int r) const {
        const int p = top_ + r;
        return p >= rows_ ? p - rows_ : p;
    }
    TerminalLine& mutableRow(int r) { return lines_[physical(r)]; }
    void markDirty(int r) {
        std::uint8_t& d = dirty_[static_cast<std::size_t>(r)];
        if (d) return;  // most writes land on a row already marked
        d = 1;
        anyDirty_ = true;
    }
    // Makes row the one plain glyphs go to, marked dirty; false for a row off the screen.
    bool takeGlyphRow(int row);
    // The row layout changes (a scroll turns or reorders rows, a resize replaces them), or the damage is taken:
    // the next plain glyph looks its row up again and marks it.
    void forgetGlyphRow() { glyphRow_ = -1; }
    void clearRow(TerminalLine& line, const TerminalCell& blank);
    // Blanks the cells from the row's used end up to end, which become used.
    static void extendUsed(TerminalLine& line, int end);
    void eraseCells(TerminalLine& line, int start, int end, bool selective, const TerminalCell& blank);
    void moveCells(const TerminalRect& dest, const TerminalRect& src);
    void mendWideEdges(TerminalLine& line, int start, int end);

    int columns_;
    int rows_;
    int top_ = 0;
    std::vector<TerminalLine> lines_;
    std::vector<std::uint8_t> dirty_;
    bool allDirty_ = false;
    // The row plain glyphs went to last and its line, already marked dirty: most glyphs follow one another on
    // one row, and the lookup and the damage mark were a fifth of a glyph's time.
    int glyphRow_ = -1;
    TerminalLine* glyphLine_ = nullptr;
    bool anyDirty_ = false;
};

// Removes the marks of the cells in [start, end) of a line.
void dropMarks(TerminalLine& line, int start, int end);

}  // namespace virel
