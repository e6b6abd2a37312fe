#pragma once

#include "virel_terminal/src/terminal_line.h"

#include <vector>

namespace virel {

// Lines that scrolled off the top of the primary screen, oldest first. A line is copied up to its last cell that
// is not a default blank. Holds at most maxLines(); pushing onto a full buffer drops the oldest line.
//
// The cells of the lines lie one line after another in one ring of cells, in the order of the lines: a push
// writes right after the newest line, into memory that the oldest lines left, rather than into storage of its
// own somewhere in the heap (a copy into such storage, which the caches had long lost, took most of a push).
class TerminalScrollback {
  public:
    explicit TerminalScrollback(int maxLines);

    int size() const { return size_; }
    int maxLines() const { return max_; }
    // Lowers or raises the limit; a lower one drops the oldest lines beyond it.
    void setMaxLines(int maxLines);
    // Drops up to n of the oldest lines; returns how many went.
    int dropOldest(int n);

    // Copies the row's cells and marks; the row is left as it was.
    void push(const TerminalLine& row);
    // Moves the newest line out (its cells copied into storage of their own); false when there is none.
    bool popNewest(TerminalLine& into);

    // 0 is the oldest line.
    const TerminalLine& line(int i) const { return slots_[slot(i)]; }

  private:
    std::size_t slot(int i) const { return (head_ + static_cast<std::size_t>(i)) % slots_.size(); }
    std::size_t offsetOf(const TerminalLine& line) const {
        return static_cast<std::size_t>(line.cells.data() - ring_.data());
    }
    // The kept cells lie from the oldest line's (at tail) up to ringHead_, lines placed in order: whether they
    // run around the end of the ring, the newer lines having gone back to its start.
    bool wrapped(std::size_t tail) const { return tail > ringHead_ || (tail == ringHead_ && liveCells_ > 0); }
    // Whether n cells fit right after the newest line, the one place a push looks at first: up to the oldest
    // line's cells once the ring wrapped, else up to its end.
    bool roomAtHead(std::size_t n) const {
        if (size_ <= 1) return false;
        const std::size_t tail = offsetOf(slots_[head_]);
        return (wrapped(tail) ? tail : ring_.size()) - ringHead_ >= n;
    }
    // A slot for one more line when the limit allows it; the line counts at once.
    TerminalLine& addSlot();
    // Where n cells go when they do not fit right after the newest line (the slot being replaced excluded): the
    // start of the ring, when it has not wrapped and the oldest line leaves room there; else right after the
    // newest line, once the ring has grown.
    std::size_t placeElsewhere(std::size_t n, int liveLines);
    // Gives the ring room for at least `more` cells past the live ones, laying the lines out afresh from 0.
    void grow(std::size_t more, int liveLines);

    std::vector<TerminalLine> slots_;
    std::size_t head_ = 0;
    int size_ = 0;
    int max_;
    std::vector<TerminalCell> ring_;
    // Where the next line's cells go, and how many cells the kept lines hold.
    std::size_t ringHead_ = 0;
    std::size_t liveCells_ = 0;
};

}  // namespace virel
