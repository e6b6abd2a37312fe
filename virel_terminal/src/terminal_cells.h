#pragma once

#include "virel_terminal/src/terminal_cell.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace virel {

// The cells of one line, read like a std::vector: storage of their own (a screen row), or a view of cells that
// the scroll-back keeps one line after another in one block (a scroll-back line). Changing a view's size or
// contents gives it storage of its own first, and a copy always has storage of its own, so a line copied out
// of the scroll-back outlives it.
class TerminalCells {
  public:
    static_assert(std::is_trivially_copyable_v<TerminalCell>);

    TerminalCells() = default;
    TerminalCells(const TerminalCells& other) { assign(other.begin(), other.end()); }
    TerminalCells(TerminalCells&& other) noexcept { take(other); }
    TerminalCells& operator=(const TerminalCells& other) {
        if (this != &other) assign(other.begin(), other.end());
        return *this;
    }
    TerminalCells& operator=(TerminalCells&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    ~TerminalCells() { release(); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t capacity() const { return capacity_; }
    TerminalCell* data() { return data_; }
    const TerminalCell* data() const { return data_; }
    TerminalCell* begin() { return data_; }
    TerminalCell* end() { return data_ + size_; }
    const TerminalCell* begin() const { return data_; }
    const TerminalCell* end() const { return data_ + size_; }
    TerminalCell& operator[](std::size_t i) { return data_[i]; }
    const TerminalCell& operator[](std::size_t i) const { return data_[i]; }

    // Cells added at the end take fill.
    void resize(std::size_t n, const TerminalCell& fill = {}) {
        ownStorage(n);
        if (n > size_) std::fill(data_ + size_, data_ + n, fill);
        size_ = n;
    }
    void assign(std::size_t n, const TerminalCell& fill) {
        size_ = 0;
        resize(n, fill);
    }
    void assign(const TerminalCell* first, const TerminalCell* last) {
        const auto n = static_cast<std::size_t>(last - first);
        size_ = 0;
        ownStorage(n);
        std::copy(first, last, data_);
        size_ = n;
    }

    // Shows the n cells at p, which someone else keeps (and moves or frees only after view() or a reset).
    void view(TerminalCell* p, std::size_t n) {
        release();
        data_ = p;
        size_ = capacity_ = n;
    }

  private:
    // Storage of its own for at least n cells, keeping the cells held now.
    void ownStorage(std::size_t n) {
        if (owned_ && n <= capacity_) return;
        const std::size_t capacity = std::max(n, owned_ ? capacity_ * 2 : n);
        std::allocator<TerminalCell> allocator;
        TerminalCell* p = allocator.allocate(capacity);
        std::copy(data_, data_ + std::min(size_, n), p);
        const std::size_t kept = std::min(size_, n);
        release();
        data_ = p;
        size_ = kept;
        capacity_ = capacity;
        owned_ = true;
    }
    void release() {
        if (owned_) std::allocator<TerminalCell>().deallocate(data_, capacity_);
        data_ = nullptr;
        size_ = capacity_ = 0;
        owned_ = false;
    }
    void take(TerminalCells& other) {
        data_ = other.data_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        owned_ = other.owned_;
        other.data_ = nullptr;
        other.size_ = other.capacity_ = 0;
        other.owned_ = false;
    }

    TerminalCell* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool owned_ = false;
};

}  // namespace virel
