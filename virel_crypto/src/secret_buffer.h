#pragma once

#include "virel_crypto/src/bytes.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace virel::crypto {

// Key material: a fixed-size heap buffer that cannot be copied by accident and is overwritten with
// OPENSSL_cleanse when it is wiped, moved from or destroyed, so no stale copy of a key stays behind in
// freed memory. A moved-from buffer is empty.
class SecretBuffer {
  public:
    SecretBuffer() = default;
    // size zero bytes
    explicit SecretBuffer(std::size_t size);
    ~SecretBuffer();

    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;
    SecretBuffer(SecretBuffer&& other) noexcept;
    SecretBuffer& operator=(SecretBuffer&& other) noexcept;

    static SecretBuffer copyOf(ByteView bytes);
    // size bytes from the secure random source
    static SecretBuffer random(std::size_t size);

    // An explicit copy, for the rare owner that must keep its own.
    SecretBuffer clone() const { return copyOf(view()); }

    std::uint8_t* data() { return data_.get(); }
    const std::uint8_t* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    ByteView view() const { return {data_.get(), size_}; }
    MutableByteView mutableView() { return {data_.get(), size_}; }
    operator ByteView() const { return view(); }

    // Overwrites the bytes, frees them and leaves the buffer empty.
    void wipe() noexcept;

    // Constant-time comparison of contents (lengths are not secret).
    bool equals(ByteView other) const;

  private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
};

}  // namespace virel::crypto
