#pragma once

#include "app/data/database/db_seal_format.h"
#include "virel_crypto/src/aes_gcm.h"
#include "virel_crypto/src/bytes.h"
#include "virel_crypto/src/secret_buffer.h"

#include <array>

// The sealed file's layout (db_seal_format.h) in memory: pure functions, no files. Both directions work in
// place, so sealing or restoring a large vault holds one copy of it in memory, not two.
namespace virel::dbseal {

// SHA-256 of the fixed label followed by the key text: the AES-256 key of the seal.
crypto::SecretBuffer deriveSealKey(crypto::ByteView keyText);

// The parts around the cipher text: magic, version, fresh nonce; and the tag.
struct SealFrame {
    std::array<std::uint8_t, kHeaderLength> header{};
    std::array<std::uint8_t, kTagLength> tag{};
};

// Starts the seal of an image of imageSize bytes: fills the frame's header (fresh nonce) and returns the
// encryption the image's bytes go through, in order; its finish gives the frame's tag. Fails with StateError for
// fewer than two bytes, which checkHeader would refuse.
crypto::AesGcmSealer beginSeal(const crypto::AesGcmBox& box, const crypto::SecretBuffer& key, std::size_t imageSize,
                               SealFrame& frame);

// Encrypts the bytes in place (they become the cipher text) and returns header and tag. The sealed file is
// header + the bytes + tag. Fails with StateError for fewer than two bytes, which checkHeader would refuse.
SealFrame sealInPlace(const crypto::AesGcmBox& box, const crypto::SecretBuffer& key, crypto::MutableByteView bytes);

// Checks, in this order, the length, the magic and the version byte (StateError with the stored messages).
void checkHeader(crypto::ByteView sealed);

// Checks the header, then decrypts the cipher text in place and returns the plain bytes, a part of sealed.
// A wrong key or any changed byte fails with crypto::AuthenticationError (the buffer is then wiped).
crypto::MutableByteView openInPlace(const crypto::AesGcmBox& box, const crypto::SecretBuffer& key,
                                    crypto::MutableByteView sealed);

}  // namespace virel::dbseal
