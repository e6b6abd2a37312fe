/*
 * Implements the owning buffer so that wipe is the one place where bytes are cleansed and freed.
 * The pointer is null exactly when the size is zero.
 */
#include "virel_crypto/src/secret_buffer.h"

#include "virel_crypto/src/secure_random.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <utility>

namespace virel::crypto {

SecretBuffer::SecretBuffer(std::size_t size) : data_(size ? new std::uint8_t[size]() : nullptr), size_(size) {}

SecretBuffer::~SecretBuffer() { wipe(); }

// Zeroing the other size keeps its null pointer and length in step.
SecretBuffer::SecretBuffer(SecretBuffer&& other) noexcept
    : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}

SecretBuffer& SecretBuffer::operator=(SecretBuffer&& other) noexcept {
    if (this != &other) {
        // Assigning the pointer alone would free the old key without overwriting it.
        wipe();
        data_ = std::move(other.data_);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

SecretBuffer SecretBuffer::copyOf(ByteView bytes) {
    SecretBuffer b(bytes.size());
    std::copy(bytes.begin(), bytes.end(), b.data());
    return b;
}

SecretBuffer SecretBuffer::random(std::size_t size) {
    SecretBuffer b(size);
    fillRandom(b.mutableView());
    return b;
}

void SecretBuffer::wipe() noexcept {
    // Must run before the reset and while size_ still holds the length.
    if (data_) OPENSSL_cleanse(data_.get(), size_);
    data_.reset();
    size_ = 0;
}

bool SecretBuffer::equals(ByteView other) const {
    // Also keeps the comparison below from reading past the shorter buffer.
    if (other.size() != size_) return false;
    return size_ == 0 || CRYPTO_memcmp(data_.get(), other.data(), size_) == 0;
}

}  // namespace virel::crypto
