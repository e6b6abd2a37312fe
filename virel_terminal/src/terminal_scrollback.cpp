#include "virel_terminal/src/terminal_scrollback.h"

#include <algorithm>

namespace virel {

TerminalScrollback::TerminalScrollback(int maxLines) : max_(std::max(maxLines, 0)) {}

void TerminalScrollback::setMaxLines(int maxLines) {
    maxLines = std::max(maxLines, 0);
    if (maxLines == max_) return;
    dropOldest(size_ - maxLines);
    // Lay the ring out afresh in order, so that it can grow or shrink to the new limit.
    std::vector<TerminalLine> ordered;
    ordered.reserve(static_cast<std::size_t>(size_));
    for (int i = 0; i < size_; ++i) ordered.push_back(std::move(slots_[slot(i)]));
    slots_ = std::move(ordered);
    head_ = 0;
    max_ = maxLines;
}

int TerminalScrollback::dropOldest(int n) {
    n = std::clamp(n, 0, size_);
    for (int i = 0; i < n; ++i) {
        TerminalLine& gone = slots_[head_];
        gone.cells = {};
        gone.marks = {};
        gone.used = 0;
        head_ = (head_ + 1) % slots_.size();
    }
    size_ -= n;
    if (size_ == 0) head_ = 0;
    return n;
}

void TerminalScrollback::push(const TerminalLine& row) {
    if (max_ == 0) return;
    TerminalLine* target;
    if (size_ < max_ && static_cast<std::size_t>(size_) == slots_.size() && head_ == 0) {
        slots_.emplace_back();
        target = &slots_.back();
        ++size_;
    } else if (size_ < max_) {
        // After a drop the ring has free slots behind its newest line.
        target = &slots_[slot(size_)];
        ++size_;
    } else {
        target = &slots_[head_];
        head_ = (head_ + 1) % slots_.size();
    }
    int n = std::min(row.used, static_cast<int>(row.cells.size()));
    while (n > 0 && row.cells[static_cast<std::size_t>(n - 1)].isDefaultBlank()) --n;
    // The line is copied, so that the screen keeps writing into rows it touched a moment ago rather than into
    // the storage of a line that scrolled out thousands of lines back. Storage far larger than the line is
    // given back, so that the kept lines span fewer pages (an 8000-line scroll-back of rows sized for the widest
    // line seen missed the address-translation cache on most pushes).
    const auto need = static_cast<std::size_t>(n);
    if (target->cells.capacity() < need || target->cells.capacity() > 2 * need + 16) {
        target->cells = std::vector<TerminalCell>(row.cells.begin(), row.cells.begin() + n);
    } else {
        target->cells.assign(row.cells.begin(), row.cells.begin() + n);
    }
    target->used = n;
    target->marks.clear();
    for (const TerminalMarks& m : row.marks) {
        if (m.column < n) target->marks.push_back(m);
    }
}

bool TerminalScrollback::popNewest(TerminalLine& into) {
    if (size_ == 0) return false;
    TerminalLine& newest = slots_[slot(size_ - 1)];
    into = std::move(newest);
    newest = TerminalLine{};
    --size_;
    if (size_ == 0) head_ = 0;
    return true;
}

}  // namespace virel
