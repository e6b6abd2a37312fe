/*
 * Checks AES-GCM sealing and opening: results must match fixed vectors, sealing in pieces must
 * equal sealing in one call, and opening with a wrong key, tag or associated data must fail.
 * Failures are compared as short strings from failureOf, such as "Auth" for a rejected tag and
 * "Argument" for a misused call. The first two tests share the table of vectors; the others draw
 * random keys, so they check round trips, sizes and failures instead of a fixed ciphertext.
 */
#include "virel_crypto/src/aes_gcm.h"
#include "tests/virel_crypto/test_bytes.h"
#include "virel_crypto/src/secure_random.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace virel::crypto {
namespace {

using test::failureOf;
using test::hex;
using test::toHex;

// Test cases 13, 14, 16 and 17 of the published GCM test vectors (McGrew and Viega), the 256-bit key ones.
struct Vector {
    // The fields are hex in lower case, because cipher and tag are also compared as text with what
    // toHex returns.
    const char* key;
    const char* nonce;
    const char* plain;
    const char* aad;
    const char* cipher;
    const char* tag;
};
const Vector kVectors[] = {
    {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "", "", "",
     "530f8afbc74536b9a963b4f1c4cb738b"},
    {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
     "00000000000000000000000000000000", "", "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
    {"feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de65"
     "7ba637b39",
     "feedfacedeadbeeffeedfacedeadbeefabaddad2",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0"
     "abcc9f662",
     "76fc6ece0f4e1768cddf8853bb2d551b"},
    // An 8-byte nonce: the payload reader accepts nonces other than 12 bytes, so decrypt must handle them.
    {"feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbad",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de65"
     "7ba637b39",
     "feedfacedeadbeeffeedfacedeadbeefabaddad2",
     "c3762df1ca787d32ae47c13bf19844cbaf1ae14d0b976afac52ff7d79bba9de0feb582d33934a4f0954cc2363bc73f7862ac430e64abe49"
     "9f47c9b1f",
     "3a337dbf46a792c45e454913fe2ea8f2"},
};

TEST(AesGcmBox, MatchesThePublishedVectorsBothWays) {
    const AesGcmBox box;
    for (const auto& v : kVectors) {
        const Bytes key = hex(v.key), nonce = hex(v.nonce), plain = hex(v.plain), aad = hex(v.aad);
        Bytes cipher(plain.size());
        std::array<std::uint8_t, 16> tag{};
        box.sealDetached(key, nonce, plain, aad, cipher, tag);
        EXPECT_EQ(toHex(cipher), v.cipher);
        EXPECT_EQ(toHex(tag), v.tag);
        // Opening starts from the table's bytes and not from the seal's output, so a mistake that
        // cancels out between the two directions still shows.
        EXPECT_EQ(box.decrypt(key, EncryptedPayload{nonce, hex(v.cipher), hex(v.tag)}, aad), plain);
    }
}

TEST(AesGcmBox, ASealFedInPiecesEqualsTheSealInOneCall) {
    const AesGcmBox box;
    // This vector has 60 bytes of plain text, so the lists below cut it as 60, as 0 + 5 + 55, as
    // 16 + 32 + 12 and as sixty single bytes. Each list has to add up to the whole text, or the
    // tag would cover only a part of it.
    const Vector& v = kVectors[2];
    const Bytes key = hex(v.key), nonce = hex(v.nonce), plain = hex(v.plain), aad = hex(v.aad);
    // Cuts inside the first block, on a block boundary, and one piece per byte.
    for (const std::vector<std::size_t>& pieces :
         std::vector<std::vector<std::size_t>>{{plain.size()},
                                               {0, 5, plain.size() - 5},
                                               {16, 32, plain.size() - 48},
                                               std::vector<std::size_t>(plain.size(), 1)}) {
        // Starts as a copy of the plain text, and each update overwrites its own piece with
        // ciphertext.
        Bytes cipher(plain);
        AesGcmSealer sealer = box.sealer(key, nonce, aad);
        std::size_t at = 0;
        for (const std::size_t n : pieces) {
            // In place, as the database seal encrypts its buffer.
            sealer.update(std::span(cipher).subspan(at, n), std::span(cipher).subspan(at, n));
            at += n;
        }
        std::array<std::uint8_t, 16> tag{};
        sealer.finish(tag);
        EXPECT_EQ(toHex(cipher), v.cipher) << pieces.size();
        EXPECT_EQ(toHex(tag), v.tag) << pieces.size();
        // finish ends the sealer: more data or a second tag under the same nonce must be refused.
        EXPECT_EQ(failureOf([&] { sealer.update(plain, cipher); }), "Argument");
        EXPECT_EQ(failureOf([&] { sealer.finish(tag); }), "Argument");
    }
}

TEST(AesGcmBox, SealsWithFreshNoncesAndOpensOnlyWithTheSameKeyAndAad) {
    const AesGcmBox box;
    const SecretBuffer key = SecretBuffer::random(32);
    const Bytes plain = toBytes("db password: s3cr3t");
    const Bytes aad = toBytes("virel.vault.k1");
    const EncryptedPayload a = box.encrypt(key, plain, aad);
    // The input is the same as for the first seal, so only a nonce drawn inside encrypt can make
    // the two differ. GCM loses its protection when a nonce is used twice with one key.
    const EncryptedPayload b = box.encrypt(key, plain, aad);
    EXPECT_EQ(a.nonce.size(), 12u);
    EXPECT_EQ(a.mac.size(), 16u);
    EXPECT_EQ(a.ciphertext.size(), plain.size());
    EXPECT_NE(a.nonce, b.nonce);
    EXPECT_EQ(box.decrypt(key, a, aad), plain);

    const SecretBuffer otherKey = SecretBuffer::random(32);
    EXPECT_EQ(failureOf([&] { box.decrypt(otherKey, a, aad); }), "Auth");
    EXPECT_EQ(failureOf([&] { box.decrypt(key, a); }), "Auth");
    EXPECT_EQ(failureOf([&] { box.decrypt(key, a, toBytes("virel.vault.k2")); }), "Auth");
    // Sixteen bytes would be a valid AES-128 key, yet the box must refuse them and not switch to
    // the smaller key size.
    EXPECT_EQ(failureOf([&] { box.encrypt(Bytes(16), plain); }), "Argument");
}

TEST(AesGcmBox, FailedOpenLeavesNoPlainTextBehind) {
    const AesGcmBox box;
    const Bytes key = randomBytes(32), nonce = randomBytes(12);
    const Bytes plain(4096, 0x5a);
    Bytes cipher(plain.size());
    std::array<std::uint8_t, 16> tag{};
    box.sealDetached(key, nonce, plain, {}, cipher, tag);
    // Flips the lowest bit of the last tag byte, so 127 of the 128 tag bits are still right.
    tag[15] ^= 1;
    // The filler 0x11 is neither zero nor the 0x5a of the plain text, so the check for zeros tells
    // a wiped buffer from one that was left untouched or still holds decrypted text.
    Bytes out(plain.size(), 0x11);
    EXPECT_EQ(failureOf([&] { box.openDetached(key, nonce, cipher, tag, {}, out); }), "Auth");
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t c) { return c == 0; }));
}

TEST(AesGcmBox, RefusesTagsShorterThanSixteenBytes) {
    // OpenSSL would compare only the bytes it is given: an 8-byte prefix of the right tag must not pass.
    const AesGcmBox box;
    const SecretBuffer key = SecretBuffer::random(32);
    EncryptedPayload p = box.encrypt(key, toBytes("secret"));
    for (std::size_t len : {8u, 12u, 15u}) {
        // A fresh copy for each length keeps every shortened tag a true prefix of the right one.
        EncryptedPayload cut = p;
        cut.mac.resize(len);
        EXPECT_EQ(failureOf([&] { box.decrypt(key, cut); }), "Auth") << len;
    }
    // The extra byte follows sixteen correct ones, so a comparison of just the first sixteen would
    // accept this tag.
    EncryptedPayload longer = p;
    longer.mac.push_back(0);
    EXPECT_EQ(failureOf([&] { box.decrypt(key, longer); }), "Auth");
}

TEST(AesGcmBox, Utf8FormsAreStrict) {
    const AesGcmBox box;
    const SecretBuffer key = SecretBuffer::random(32);
    const std::string text = "主密码 \xf0\x9f\x94\x91 root";
    EXPECT_EQ(box.decryptUtf8(box.encryptUtf8(key, text), key), text);

    // Sealed bytes that are not UTF-8 are a format error, never text with replacement characters.
    const std::string notUtf8 = box.encrypt(key, hex("66fe6f")).encode();
    // 0x66 and 0x6f are plain letters, but 0xfe never occurs in UTF-8. The key and tag are right
    // here, so the failure comes from the text check and not from the opening.
    EXPECT_EQ(failureOf([&] { box.decryptUtf8(notUtf8, key); }), "Format: Invalid UTF-8");

    // decryptUtf8 uses no associated data, so a text sealed with some does not open.
    const std::string withAad = box.encrypt(key, toBytes(text), toBytes("virel.verify.1")).encode();
    EXPECT_EQ(failureOf([&] { box.decryptUtf8(withAad, key); }), "Auth");
}

TEST(AesGcmBox, LargeBuffersRoundTrip) {
    const AesGcmBox box;
    const SecretBuffer key = SecretBuffer::random(32);
    // The 7 bytes past 3 MiB leave a partial last block, since 3 MiB is a multiple of the 16-byte
    // block.
    Bytes plain = randomBytes(3 * 1024 * 1024 + 7);
    const EncryptedPayload p = box.encrypt(key, plain, toBytes("aad"));
    EXPECT_EQ(box.decrypt(key, p, toBytes("aad")), plain);
}

}  // namespace
}  // namespace virel::crypto
