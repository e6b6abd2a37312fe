#include "virel_terminal/src/terminal_scrollback.h"

#include <algorithm>
#include <bit>

namespace virel {

namespace {

// Line storage comes in sizes of 8 cells times a power of two; class k holds 8 << k cells.
constexpr std::size_t kSmallestClass = 8;

int sizeClass(std::size_t cells) {
    return cells <= kSmallestClass ? 0 : static_cast<int>(std::bit_width((cells - 1) / kSmallestClass));
}

}  // namespace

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
        if (++head_ == slots_.size()) head_ = 0;  // no division on every line
    }
    int n = std::min(row.used, static_cast<int>(row.cells.size()));
    while (n > 0 && row.cells[static_cast<std::size_t>(n - 1)].isDefaultBlank()) --n;
    // The line is copied, so that the screen keeps writing into rows it touched a moment ago rather than into
    // the storage of a line that scrolled out thousands of lines back.
    const auto need = static_cast<std::size_t>(n);
    fitStorage(*target, need);
    target->cells.assign(row.cells.begin(), row.cells.begin() + n);
    target->used = n;
    target->marks.clear();
    for (const TerminalMarks& m : row.marks) {
        if (m.column < n) target->marks.push_back(m);
    }
    // The next push most likely writes into the storage of the line that then is the oldest, or into spare
    // storage of this line's class, both of which left the caches long ago: their first cells are fetched now,
    // while libvterm works on the next line.
    if (size_ == max_) {
        const auto fetch = [](const std::vector<TerminalCell>& cells) {
            const char* p = reinterpret_cast<const char*>(cells.data());
            const std::size_t bytes = std::min<std::size_t>(cells.capacity() * sizeof(TerminalCell), 512);
            for (std::size_t at = 0; at < bytes; at += 64) __builtin_prefetch(p + at, 1);
        };
        const std::vector<TerminalCell>& next = slots_[head_].cells;
        const auto c = static_cast<std::size_t>(sizeClass(need));
        if (sizeClass(next.capacity()) != static_cast<int>(c) && c < spare_.size() && !spare_[c].empty()) {
            fetch(spare_[c].back());
        } else {
            fetch(next);
        }
    }
}

// Storage is sized by class, never far larger than the line: an 8000-line scroll-back of rows sized for the
// widest line seen missed the address-translation cache on most pushes. A line that needs another class trades
// its storage for spare storage of the right class, so that pushes in steady output take nothing from the heap
// and give nothing back (allocating and freeing took half the time of a push).
void TerminalScrollback::fitStorage(TerminalLine& line, std::size_t n) {
    const int want = sizeClass(n);
    const std::size_t capacity = line.cells.capacity();
    if (capacity != 0 && sizeClass(capacity) == want && capacity >= n) return;
    if (capacity != 0 && spareCount_ < std::max(max_ / 2, 64)) {
        const auto have = static_cast<std::size_t>(sizeClass(capacity));
        if (spare_.size() <= have) spare_.resize(have + 1);
        line.cells.clear();
        spare_[have].push_back(std::move(line.cells));
        ++spareCount_;
    }
    const auto w = static_cast<std::size_t>(want);
    if (w < spare_.size() && !spare_[w].empty()) {
        line.cells = std::move(spare_[w].back());
        spare_[w].pop_back();
        --spareCount_;
    } else {
        line.cells = std::vector<TerminalCell>();
        line.cells.reserve(kSmallestClass << want);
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
