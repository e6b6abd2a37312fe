#pragma once

#include "virel_terminal/src/terminal_line.h"

#include <vector>

namespace virel {

// Lines that scrolled off the top of the primary screen, oldest first. A line is copied up to its last cell that
// is not a default blank. Holds at most maxLines(); pushing onto a full buffer drops the oldest line.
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
    // Moves the newest line out; false when there is none.
    bool popNewest(TerminalLine& into);

    // 0 is the oldest line.
    const TerminalLine& line(int i) const { return slots_[slot(i)]; }

  private:
    std::size_t slot(int i) const { return (head_ + static_cast<std::size_t>(i)) % slots_.size(); }
    // Gives the line storage for n cells of the size class that n falls in.
    void fitStorage(TerminalLine& line, std::size_t n);

    std::vector<TerminalLine> slots_;
    // Cell storage of lines that were given storage of another size class, by class: a pushed line takes
    // storage from here rather than from the heap.
    std::vector<std::vector<std::vector<TerminalCell>>> spare_;
    int spareCount_ = 0;
    std::size_t head_ = 0;
    int size_ = 0;
    int max_;
};

}  // namespace virel
