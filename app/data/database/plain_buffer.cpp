/*
 * Gives each buffer an anonymous mapping with a single owner: a move empties its source, so no
 * mapping is released twice. The empty state is a null data_ with size_ 0, and wipe may be called
 * on it again.
 */
#include "app/data/database/plain_buffer.h"

#include "virel_crypto/src/crypto_errors.h"

#include <openssl/crypto.h>
#include <sys/mman.h>

#include <utility>

namespace virel {

PlainBuffer::PlainBuffer(std::size_t size) {
    // mmap refuses a length of 0, so an empty buffer has no mapping.
    if (size == 0) return;
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw crypto::FacilityError("cannot allocate " + std::to_string(size) + " bytes");
    // Advice only: where it is refused the memory works the same, just slower or dumpable.
    ::madvise(p, size, MADV_HUGEPAGE);
    ::madvise(p, size, MADV_DONTDUMP);
    data_ = static_cast<std::uint8_t*>(p);
    size_ = size;
}

PlainBuffer::~PlainBuffer() { wipe(); }

PlainBuffer::PlainBuffer(PlainBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PlainBuffer& PlainBuffer::operator=(PlainBuffer&& other) noexcept {
    // Without this test, a buffer moved onto itself would wipe the bytes it should keep.
    if (this != &other) {
        wipe();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void PlainBuffer::wipe() noexcept {
    if (data_ != nullptr) {
        OPENSSL_cleanse(data_, size_);
        ::munmap(data_, size_);
    }
    data_ = nullptr;
    size_ = 0;
}

}  // namespace virel
