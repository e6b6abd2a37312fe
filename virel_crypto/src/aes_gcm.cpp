/*
 * Encrypts and decrypts with AES-256-GCM through OpenSSL's EVP interface. Sealing runs through one
 * path: encrypt calls sealDetached, which drives an AesGcmSealer with a single update and then
 * finish, so one-shot and piecewise seals share the same code. Opening goes through openDetached,
 * which writes the plain text first and learns only at the end whether the tag matches, so it
 * wipes the output on failure. Each operation builds its own cipher context; the one thing
 * operations share is the fetched algorithm, which is not changed after construction.
 */
#include "virel_crypto/src/aes_gcm.h"

#include "virel_crypto/src/crypto_errors.h"
#include "virel_crypto/src/secure_random.h"
#include "virel_crypto/src/utf8.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace virel::crypto {

// Fetched once: OpenSSL 3 would otherwise look the implementation up again on every initialisation.
struct AesGcmBox::Algorithm {
    EVP_CIPHER* cipher = nullptr;
    Algorithm() : cipher(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr)) {
        // A throw here skips the destructor, which is harmless because there is nothing to free
        // yet.
        if (!cipher) throw FacilityError("AES-256-GCM is not available");
    }
    ~Algorithm() { EVP_CIPHER_free(cipher); }
    Algorithm(const Algorithm&) = delete;
    Algorithm& operator=(const Algorithm&) = delete;
};

namespace {

// Lets unique_ptr release the context on every path, including when a later step throws.
struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// EVP takes int lengths; a sealed database file may exceed 2 GiB.
constexpr std::size_t kChunk = std::size_t{1} << 30;

void checkKeyAndNonce(ByteView key, ByteView nonce) {
    if (key.size() != AesGcmBox::kKeyLength) throw ArgumentError("AES-256-GCM needs a 32-byte key");
    if (nonce.empty()) throw ArgumentError("AES-GCM needs a non-empty nonce");
}

Ctx newContext(const EVP_CIPHER* cipher, ByteView key, ByteView nonce, bool encrypt) {
    Ctx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) throw FacilityError("cannot create cipher context");
    const int enc = encrypt ? 1 : 0;
    // The order matters: the cipher must be chosen before the nonce length can be set, and the
    // length must be set before the nonce is read. Otherwise OpenSSL would read its default 12
    // bytes whatever the nonce's real size.
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr, enc) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1 ||
        EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data(), enc) != 1) {
        throw FacilityError("cannot initialise AES-GCM");
    }
    return ctx;
}

void feedAad(EVP_CIPHER_CTX* ctx, ByteView aad) {
    for (std::size_t done = 0; done < aad.size(); done += kChunk) {
        const int n = static_cast<int>(std::min(kChunk, aad.size() - done));
        int out = 0;
        // A null output pointer tells EVP that these bytes are associated data: authenticated but
        // not encrypted. Empty associated data skips the loop.
        if (EVP_CipherUpdate(ctx, nullptr, &out, aad.data() + done, n) != 1) throw FacilityError("AES-GCM failed");
    }
}

// GCM is a stream mode: every update writes exactly as many bytes as it reads.
void transform(EVP_CIPHER_CTX* ctx, ByteView in, MutableByteView out) {
    // For 2.5 GiB the passes take 1 GiB, 1 GiB and 0.5 GiB, so each length fits an int. The caller
    // has already checked that out is as long as in.
    for (std::size_t done = 0; done < in.size(); done += kChunk) {
        const int n = static_cast<int>(std::min(kChunk, in.size() - done));
        int written = 0;
        if (EVP_CipherUpdate(ctx, out.data() + done, &written, in.data() + done, n) != 1 || written != n) {
            throw FacilityError("AES-GCM failed");
        }
    }
}

}  // namespace

// Copies of a box share this one fetched algorithm, which is freed with the last of them.
AesGcmBox::AesGcmBox() : algorithm_(std::make_shared<const Algorithm>()) {}

void AesGcmBox::sealDetached(ByteView key, ByteView nonce, ByteView plain, ByteView aad, MutableByteView cipherOut,
                             std::span<std::uint8_t, kTagLength> tagOut) const {
    AesGcmSealer sealing = sealer(key, nonce, aad);
    sealing.update(plain, cipherOut);
    sealing.finish(tagOut);
}

// Its ctx becomes null once finish has run, which is how later calls are recognised and refused.
struct AesGcmSealer::Context {
    Ctx ctx;
};

AesGcmSealer::AesGcmSealer(std::unique_ptr<Context> context) : context_(std::move(context)) {}
// The moves and the destructor are defined here because unique_ptr needs the complete Context to
// delete it.
AesGcmSealer::AesGcmSealer(AesGcmSealer&&) noexcept = default;
AesGcmSealer& AesGcmSealer::operator=(AesGcmSealer&&) noexcept = default;
AesGcmSealer::~AesGcmSealer() = default;

AesGcmSealer AesGcmBox::sealer(ByteView key, ByteView nonce, ByteView aad) const {
    checkKeyAndNonce(key, nonce);
    auto context = std::make_unique<AesGcmSealer::Context>();
    context->ctx = newContext(algorithm_->cipher, key, nonce, true);
    // GCM takes associated data before any text, so it is fed here, before the caller can reach
    // update.
    feedAad(context->ctx.get(), aad);
    return AesGcmSealer(std::move(context));
}

void AesGcmSealer::update(ByteView plain, MutableByteView cipherOut) {
    // context_ is null after the sealer was moved from, ctx after finish; either way there is
    // nothing left to encrypt with.
    if (!context_ || !context_->ctx) throw ArgumentError("the seal is finished");
    if (cipherOut.size() != plain.size()) throw ArgumentError("cipher text buffer must match the plain text");
    transform(context_->ctx.get(), plain, cipherOut);
}

void AesGcmSealer::finish(std::span<std::uint8_t, AesGcmBox::kTagLength> tagOut) {
    if (!context_ || !context_->ctx) throw ArgumentError("the seal is finished");
    // Taking the context out first ends the sealer even if a call below throws, and frees the
    // context on return.
    const Ctx ctx = std::move(context_->ctx);
    int tail = 0;
    // The tag exists only after finalisation, so it is fetched second. GCM has no padding, so
    // finalisation gives no bytes and needs no output buffer.
    if (EVP_EncryptFinal_ex(ctx.get(), nullptr, &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, AesGcmBox::kTagLength, tagOut.data()) != 1) {
        throw FacilityError("AES-GCM failed");
    }
}

void AesGcmBox::openDetached(ByteView key, ByteView nonce, ByteView cipher, ByteView tag, ByteView aad,
                             MutableByteView plainOut) const {
    checkKeyAndNonce(key, nonce);
    if (plainOut.size() != cipher.size()) throw ArgumentError("plain text buffer must match the cipher text");
    // Refused before anything is written to plainOut, so there is nothing to wipe.
    if (tag.size() != kTagLength) throw AuthenticationError();
    Ctx ctx = newContext(algorithm_->cipher, key, nonce, false);
    bool ok = false;
    try {
        feedAad(ctx.get(), aad);
        transform(ctx.get(), cipher, plainOut);
        // OpenSSL does not write through the tag pointer when setting it.
        int tail = 0;
        ok = EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLength, const_cast<std::uint8_t*>(tag.data())) ==
                 1 &&
             EVP_DecryptFinal_ex(ctx.get(), nullptr, &tail) == 1;
    } catch (...) {
        // A failure part way may already have left unverified plain text in the buffer.
        OPENSSL_cleanse(plainOut.data(), plainOut.size());
        throw;
    }
    if (!ok) {
        OPENSSL_cleanse(plainOut.data(), plainOut.size());
        throw AuthenticationError();
    }
}

EncryptedPayload AesGcmBox::encrypt(ByteView key, ByteView plain, ByteView aad) const {
    EncryptedPayload p;
    p.nonce = randomBytes(kNonceLength);
    p.ciphertext.resize(plain.size());
    p.mac.resize(kTagLength);
    // The fixed-size span requires exactly 16 bytes behind the pointer, so mac is resized first.
    sealDetached(key, p.nonce, plain, aad, p.ciphertext, std::span<std::uint8_t, kTagLength>(p.mac.data(), kTagLength));
    return p;
}

Bytes AesGcmBox::decrypt(ByteView key, const EncryptedPayload& payload, ByteView aad) const {
    Bytes plain(payload.ciphertext.size());
    openDetached(key, payload.nonce, payload.ciphertext, payload.mac, aad, plain);
    return plain;
}

SecretBuffer AesGcmBox::decryptSecret(ByteView key, const EncryptedPayload& payload, ByteView aad) const {
    SecretBuffer plain(payload.ciphertext.size());
    openDetached(key, payload.nonce, payload.ciphertext, payload.mac, aad, plain.mutableView());
    return plain;
}

std::string AesGcmBox::encryptUtf8(ByteView key, std::string_view text) const {
    return encrypt(key, asBytes(text)).encode();
}

std::string AesGcmBox::decryptUtf8(std::string_view payloadText, ByteView key) const {
    const EncryptedPayload payload = EncryptedPayload::decode(payloadText);
    // The plain bytes stay in a SecretBuffer while they are checked as UTF-8.
    SecretBuffer plain = decryptSecret(key, payload);
    return decodeUtf8(plain);
}

}  // namespace virel::crypto
