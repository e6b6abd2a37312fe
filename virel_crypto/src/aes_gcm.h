#pragma once

#include "virel_crypto/src/bytes.h"
#include "virel_crypto/src/encrypted_payload.h"
#include "virel_crypto/src/secret_buffer.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace virel::crypto {

class AesGcmSealer;

// AES-256-GCM with 12-byte random nonces and 16-byte tags. Stateless apart from the algorithm it holds, so one
// box may be used from any number of threads at once.
//
// decrypt accepts only full 16-byte tags: OpenSSL checks just as many tag bytes as it is given, so a shorter
// tag would let a forger get away with matching far fewer bits. Everything this program seals carries 16.
class AesGcmBox {
  public:
    static constexpr std::size_t kKeyLength = 32;
    static constexpr std::size_t kNonceLength = 12;
    static constexpr std::size_t kTagLength = 16;

    AesGcmBox();

    // Seals with a fresh random nonce.
    EncryptedPayload encrypt(ByteView key, ByteView plain, ByteView aad = {}) const;
    // Fails with AuthenticationError when the tag does not match (wrong key, wrong aad, altered bytes).
    Bytes decrypt(ByteView key, const EncryptedPayload& payload, ByteView aad = {}) const;
    // The same, for plain text that is itself key material: it never lives outside a SecretBuffer.
    SecretBuffer decryptSecret(ByteView key, const EncryptedPayload& payload, ByteView aad = {}) const;

    // Seals the UTF-8 text without associated data and returns the payload's text form.
    std::string encryptUtf8(ByteView key, std::string_view text) const;
    // decode, decrypt without associated data, then strict UTF-8 (malformed bytes fail with FormatError).
    std::string decryptUtf8(std::string_view payloadText, ByteView key) const;

    // The raw detached form for callers with their own layout (the at-rest seal of the database file):
    // cipherOut must be exactly plain.size() bytes; the nonce is the caller's (draw it with randomBytes).
    void sealDetached(ByteView key, ByteView nonce, ByteView plain, ByteView aad, MutableByteView cipherOut,
                      std::span<std::uint8_t, kTagLength> tagOut) const;
    // The same seal fed piece by piece (a large file encrypted through a small buffer): the aad goes in first,
    // then the plain text in any number of updates, then the tag. The result equals one sealDetached call.
    AesGcmSealer sealer(ByteView key, ByteView nonce, ByteView aad) const;
    // plainOut must be exactly cipher.size() bytes. On failure plainOut is wiped before AuthenticationError is
    // thrown, so no unauthenticated bytes are left for the caller to use by mistake.
    void openDetached(ByteView key, ByteView nonce, ByteView cipher, ByteView tag, ByteView aad,
                      MutableByteView plainOut) const;

  private:
    struct Algorithm;
    std::shared_ptr<const Algorithm> algorithm_;
};

// One AES-256-GCM encryption in progress (see AesGcmBox::sealer). Move-only; used from one thread at a time.
class AesGcmSealer {
  public:
    AesGcmSealer(AesGcmSealer&&) noexcept;
    AesGcmSealer& operator=(AesGcmSealer&&) noexcept;
    ~AesGcmSealer();

    // Encrypts the next piece of plain text into cipherOut, exactly plain.size() bytes (it may be the same memory).
    void update(ByteView plain, MutableByteView cipherOut);
    // Ends the encryption and writes the tag; the sealer takes no further pieces.
    void finish(std::span<std::uint8_t, AesGcmBox::kTagLength> tagOut);

  private:
    friend class AesGcmBox;
    struct Context;
    explicit AesGcmSealer(std::unique_ptr<Context> context);
    std::unique_ptr<Context> context_;
};

}  // namespace virel::crypto
