#include "virel_terminal/src/terminal_scrollback.h"

#include <algorithm>
#include <cstring>

namespace virel {

TerminalScrollback::TerminalScrollback(int maxLines) : max_(std::max(maxLines, 0)) {}

void TerminalScrollback::setMaxLines(int maxLines) {
    maxLines = std::max(maxLines, 0);
    if (maxLines == max_) return;
    dropOldest(size_ - maxLines);
    // Lay the ring out afresh in order, so that it can grow or shrink to the new limit. The lines keep their
    // cells where they are.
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
        liveCells_ -= gone.cells.size();
        gone.cells = {};
        gone.marks = {};
        gone.used = 0;
        head_ = (head_ + 1) % slots_.size();
    }
    size_ -= n;
    if (size_ == 0) head_ = ringHead_ = liveCells_ = 0;
    return n;
}

void TerminalScrollback::grow(std::size_t more, int liveLines) {
    std::vector<TerminalCell> ring(std::max(ring_.size() * 2, liveCells_ + more) + 1024);
    std::size_t at = 0;
    for (int i = 0; i < liveLines; ++i) {
        TerminalCells& cells = slots_[slot(i)].cells;
        const std::size_t n = cells.size();
        std::copy(cells.begin(), cells.end(), ring.data() + at);
        cells.view(ring.data() + at, n);
        at += n;
    }
    ring_ = std::move(ring);
    ringHead_ = at;
}

std::size_t TerminalScrollback::placeElsewhere(std::size_t n, int liveLines) {
    if (liveLines == 0) {
        ringHead_ = 0;
        if (ring_.size() < n) grow(n, 0);
        return 0;
    }
    const std::size_t tail = offsetOf(slots_[head_]);
    if (!wrapped(tail) && tail >= n) return 0;
    grow(n, liveLines);
    return ringHead_;
}

TerminalLine& TerminalScrollback::addSlot() {
    if (static_cast<std::size_t>(size_) == slots_.size()) {
        // Every slot holds a line, but the limit allows more: a slot is added after the newest line. After a
        // drop the oldest line is no longer in slot 0, so the ring is first turned to put it there (the slot
        // past the newest line was the oldest one's, which a push used to overwrite).
        std::rotate(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(head_), slots_.end());
        head_ = 0;
        slots_.emplace_back();
        ++size_;
        return slots_.back();
    }
    // After a drop the ring has free slots behind its newest line.
    TerminalLine& target = slots_[slot(size_)];
    ++size_;
    return target;
}

void TerminalScrollback::push(const TerminalLine& row) {
    if (max_ == 0) return;
    TerminalLine* target;
    if (size_ == max_) {
        // Full, the case of every line once the limit is reached: the oldest line's slot takes the new one.
        target = &slots_[head_];
        if (++head_ == slots_.size()) head_ = 0;  // no division on every line
    } else {
        target = &addSlot();
    }
    // The target is now the newest line; its old cells (the oldest line's, when full) are free.
    liveCells_ -= target->cells.size();
    const TerminalCell* from = row.cells.data();
    int n = std::min(row.used, static_cast<int>(row.cells.size()));
    while (n > 0 && from[n - 1].isDefaultBlank()) --n;
    const auto need = static_cast<std::size_t>(n);
    const std::size_t at = roomAtHead(need) ? ringHead_ : placeElsewhere(need, size_ - 1);
    TerminalCell* cells = ring_.data() + at;
    // Most lines that scroll off are short; a call to memcpy cost more than copying their few cells.
    if (need <= 4) {
        for (std::size_t i = 0; i < need; ++i) cells[i] = from[i];
    } else {
        std::memcpy(static_cast<void*>(cells), from, need * sizeof(TerminalCell));
    }
    target->cells.view(cells, need);
    ringHead_ = at + need;
    liveCells_ += need;
    target->used = n;
    target->marks.clear();
    for (const TerminalMarks& m : row.marks) {
        if (m.column < n) target->marks.push_back(m);
    }
}

bool TerminalScrollback::popNewest(TerminalLine& into) {
    if (size_ == 0) return false;
    TerminalLine& newest = slots_[slot(size_ - 1)];
    into.cells = newest.cells;  // a copy of its own: the ring's cells are written again by the next push
    into.used = newest.used;
    into.marks = std::move(newest.marks);
    ringHead_ = offsetOf(newest);
    liveCells_ -= newest.cells.size();
    newest = TerminalLine{};
    --size_;
    if (size_ == 0) head_ = ringHead_ = liveCells_ = 0;
    return true;
}

}  // namespace virel
