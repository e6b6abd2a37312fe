#pragma once

#include "virel_crypto/src/bytes.h"

#include <cstddef>
#include <cstdint>

namespace virel {

// Memory for a whole vault file (plain text, or cipher text decrypted in place): mapped on its own, in huge
// pages where the system offers them (a 128 MiB vault then costs tens of page faults, not tens of thousands),
// left out of core dumps, and overwritten before it is unmapped. Starts zero-filled. Move-only.
class PlainBuffer {
  public:
    PlainBuffer() = default;
    explicit PlainBuffer(std::size_t size);
    ~PlainBuffer();
    PlainBuffer(PlainBuffer&& other) noexcept;
    PlainBuffer& operator=(PlainBuffer&& other) noexcept;
    PlainBuffer(const PlainBuffer&) = delete;
    PlainBuffer& operator=(const PlainBuffer&) = delete;

    std::uint8_t* data() { return data_; }
    std::size_t size() const { return size_; }
    crypto::ByteView view() const { return {data_, size_}; }
    crypto::MutableByteView mutableView() { return {data_, size_}; }

    // Overwrites and releases the memory; the buffer is empty afterwards.
    void wipe() noexcept;

  private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace virel
