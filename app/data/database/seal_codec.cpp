/*
 * Seals a database image as header, cipher text and tag, and opens it again in the same memory.
 * The header holds the magic, one version byte and the nonce; beginSeal fills it, and the tag
 * exists only once the sealer has finished. sealInPlace does both for a whole image, while a
 * caller with pieces drives the sealer from beginSeal itself. openInPlace expects the three parts
 * back to back in that order.
 */
#include "app/data/database/seal_codec.h"

#include "app/core/errors/virel_exception.h"
#include "virel_crypto/src/crypto_errors.h"
#include "virel_crypto/src/secure_random.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

namespace virel::dbseal {
namespace {

crypto::ByteView magicBytes() { return crypto::asBytes(kMagic); }

// The reader refuses files shorter than kMinSealedLength, two bytes more than the fixed parts: a shorter image
// would seal into a file that never opens again, and the sealed file wins at every later start.
constexpr std::size_t kMinImageLength = kMinSealedLength - kHeaderLength - kTagLength;

}  // namespace

// Hashes the label followed by the key text; SHA-256 yields exactly the 32 bytes reserved.
// Changing the label changes the key, and existing files would no longer open.
crypto::SecretBuffer deriveSealKey(crypto::ByteView keyText) {
    crypto::SecretBuffer key(32);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned int length = 0;
    const bool ok = ctx != nullptr && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1 &&
                    EVP_DigestUpdate(ctx, kKeyLabel.data(), kKeyLabel.size()) == 1 &&
                    EVP_DigestUpdate(ctx, keyText.data(), keyText.size()) == 1 &&
                    EVP_DigestFinal_ex(ctx, key.data(), &length) == 1 && length == key.size();
    // Freed before the throw so that a failure leaks nothing; a null context is accepted.
    EVP_MD_CTX_free(ctx);
    if (!ok) throw crypto::FacilityError("SHA-256 failed");
    return key;
}

crypto::AesGcmSealer beginSeal(const crypto::AesGcmBox& box, const crypto::SecretBuffer& key, std::size_t imageSize,
                               SealFrame& frame) {
    // With a minimum of 2 bytes, an image of 2 seals to exactly kMinSealedLength and passes
    // checkHeader, while 1 byte is refused here.
    if (imageSize < kMinImageLength) {
        throw StateError(QStringLiteral("refusing to seal a database file too short to open again"));
    }
    std::memcpy(frame.header.data(), kMagic.data(), kMagic.size());
    frame.header[kMagic.size()] = kVersion;
    const crypto::MutableByteView nonce(frame.header.data() + kNonceOffset, kNonceLength);
    // Drawn anew for every seal: AES-GCM loses its protection when a nonce repeats under one key.
    crypto::fillRandom(nonce);
    return box.sealer(key, nonce, magicBytes());
}

SealFrame sealInPlace(const crypto::AesGcmBox& box, const crypto::SecretBuffer& key, crypto::MutableByteView bytes) {
    SealFrame frame;
    crypto::AesGcmSealer sealer = beginSeal(box, key, bytes.size(), frame);
    // AES-GCM may write its output over its input.
    sealer.update(bytes, bytes);
    sealer.finish(frame.tag);
    return frame;
}

void checkHeader(crypto::ByteView sealed) {
    // Must come first: the comparisons below and the subtraction in openInPlace rely on this
    // length.
    if (sealed.size() < kMinSealedLength) throw StateError(QStringLiteral("密封库文件过短或损坏"));
    if (!std::equal(kMagic.begin(), kMagic.end(), sealed.begin())) throw StateError(QStringLiteral("密封库魔数不匹配"));
    if (sealed[kMagic.size()] != kVersion) {
        throw StateError(QStringLiteral("不支持的密封库版本: ") + QString::number(sealed[kMagic.size()]));
    }
}

crypto::MutableByteView openInPlace(const crypto::AesGcmBox& box, const crypto::SecretBuffer& key,
                                    crypto::MutableByteView sealed) {
    checkHeader(sealed);
    const crypto::ByteView nonce = sealed.subspan(kNonceOffset, kNonceLength);
    const crypto::MutableByteView body = sealed.subspan(kHeaderLength, sealed.size() - kHeaderLength - kTagLength);
    const crypto::ByteView tag = sealed.subspan(sealed.size() - kTagLength);
    // The magic must match what beginSeal passed to the sealer. The body is both input and output,
    // so the returned view lies inside sealed and lives only as long as that memory.
    box.openDetached(key, nonce, body, tag, magicBytes(), body);
    return body;
}

}  // namespace virel::dbseal
