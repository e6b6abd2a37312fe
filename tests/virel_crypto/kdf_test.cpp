/*
 * Checks the path from a stored parameter object to a derived key. KdfParams reads and writes the
 * JSON, clamping integers and falling back to defaults for the cost settings but insisting on a
 * usable salt. The argon2id call is held against a published vector, and VirelKdf is checked for
 * depending on its inputs and for refusing parameters outside the ranges, since a caller can fill
 * the struct without going through the reader.
 */
#include "virel_crypto/src/kdf.h"
#include "tests/virel_crypto/test_bytes.h"
#include "virel_crypto/src/argon2id.h"
#include "virel_crypto/src/base64.h"
#include "virel_crypto/src/kdf_params.h"

#include <gtest/gtest.h>

namespace virel::crypto {
namespace {

using nlohmann::ordered_json;
using test::failureOf;

TEST(KdfParams, WritesTheVaultDefaultsInOrder) {
    const KdfParams p = KdfParams::fresh();
    EXPECT_EQ(p.salt.size(), 16u);
    // Each call draws a new salt, and two equal draws of 16 random bytes are too unlikely to
    // matter.
    EXPECT_NE(p.salt, KdfParams::fresh().salt);
    // The empty salt holds the first place: ordered_json keeps insertion order, so filling in the
    // value afterwards does not move the member.
    ordered_json expected = ordered_json::parse(R"({"salt":"","memory":65536,"iterations":3,"parallelism":4,)"
                                                R"("hashLength":32,"algo":"argon2id"})");
    expected["salt"] = base64Encode(p.salt);
    EXPECT_EQ(p.toJson().dump(), expected.dump());
    EXPECT_EQ(KdfParams::fromJson(p.toJson()), p);
}

TEST(KdfParams, ReadsIntegersClampedAndAnythingElseAsTheDefault) {
    struct Row {
        const char* json;  // merged into a valid object
        std::uint32_t memory, iterations, parallelism, hashLength;
    };
    // Integers outside a range go to the nearest bound: memory 1024 reads as 8192 and iterations
    // 10 as 6. A number written with a fraction or exponent is not an integer even when it is
    // whole, so 32768.0 gives the default 65536. The largest unsigned 64-bit value must clamp up
    // to 524288; read as signed it would be -1 and clamp down to 8192.
    const Row rows[] = {
        {R"({})", 65536, 3, 4, 32},
        {R"({"memory":1024})", 8192, 3, 4, 32},
        {R"({"memory":9999999999999})", 524288, 3, 4, 32},
        {R"({"memory":18446744073709551615})", 524288, 3, 4, 32},
        {R"({"memory":-5})", 8192, 3, 4, 32},
        {R"({"memory":32768.0})", 65536, 3, 4, 32},
        {R"({"iterations":10})", 65536, 6, 4, 32},
        {R"({"iterations":0})", 65536, 1, 4, 32},
        {R"({"parallelism":2.0})", 65536, 3, 4, 32},
        {R"({"parallelism":2})", 65536, 3, 2, 32},
        {R"({"parallelism":"2"})", 65536, 3, 4, 32},
        {R"({"parallelism":1e1})", 65536, 3, 4, 32},
        {R"({"hashLength":8})", 65536, 3, 4, 16},
        {R"({"hashLength":100})", 65536, 3, 4, 64},
        {R"({"hashLength":null,"iterations":true})", 65536, 3, 4, 32},
        {R"({"memory":100000,"iterations":2,"parallelism":8,"hashLength":48})", 100000, 2, 8, 48},
    };
    for (const auto& r : rows) {
        // Only the salt is present at first, so whatever a row leaves out is read as missing and
        // takes its default.
        ordered_json o = ordered_json::parse(R"({"salt":"AAECAwQFBgc="})");
        o.update(ordered_json::parse(r.json));
        const KdfParams p = KdfParams::fromJson(o);
        EXPECT_EQ(p.memory, r.memory) << r.json;
        EXPECT_EQ(p.iterations, r.iterations) << r.json;
        EXPECT_EQ(p.parallelism, r.parallelism) << r.json;
        EXPECT_EQ(p.hashLength, r.hashLength) << r.json;
    }
}

TEST(KdfParams, ChecksTheSalt) {
    const auto read = [](const char* json) {
        return failureOf([&] { KdfParams::fromJson(ordered_json::parse(json)); });
    };
    EXPECT_EQ(read(R"({"salt":"AAECAwQFBg=="})"), "Format: Invalid KDF salt length");  // 7 bytes
    EXPECT_EQ(read(R"({"salt":"AAECAwQFBgc="})"), "ok");                               // 8 bytes
    // The upper end of the accepted salt lengths: 64 bytes pass and 65 do not.
    const std::string salt64 = base64Encode(Bytes(64)), salt65 = base64Encode(Bytes(65));
    EXPECT_EQ(read(("{\"salt\":\"" + salt64 + "\"}").c_str()), "ok");
    EXPECT_EQ(read(("{\"salt\":\"" + salt65 + "\"}").c_str()), "Format: Invalid KDF salt length");
    EXPECT_EQ(read(R"({"salt":"AAE AwQ="})"), "Format: Invalid Base64 character");
    // Unlike the cost settings, the salt has no default, so a number or a missing member is an
    // error.
    EXPECT_EQ(read(R"({"salt":12345678})"), "Type");
    EXPECT_EQ(read(R"({"memory":65536})"), "Type");
    EXPECT_EQ(read(R"([])"), "Type");
}

// RFC 9106, section 5.3: Argon2id, version 0x13, 32 KiB, three passes, four lanes, with a secret and associated
// data (the vault passes neither; the vector checks the call it makes into libargon2).
TEST(Argon2id, MatchesTheRfc9106TestVector) {
    const std::string password(32, '\x01');
    const std::vector<std::uint8_t> salt(16, 0x02), secret(8, 0x03), associated(12, 0x04);
    std::vector<std::uint8_t> tag(32);
    // Passes, memory in KiB and lanes come first; the result is written into tag, which must
    // already have its full length.
    argon2id(3, 32, 4, password, salt, secret, associated, tag);
    EXPECT_EQ(test::toHex(tag), "0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659");
}

TEST(VirelKdf, DerivesHashLengthBytesThatDependOnEveryInput) {
    const VirelKdf kdf;
    KdfParams p;
    p.salt = toBytes("somesaltsomesalt");
    // The lowest memory the reader would give and a single pass keep the repeated derivations
    // short.
    p.memory = 8192;
    p.iterations = 1;
    p.parallelism = 2;
    const SecretBuffer base = kdf.deriveKey(p, "correct horse");
    EXPECT_EQ(base.size(), 32u);
    EXPECT_TRUE(kdf.deriveKey(p, "correct horse").equals(base));
    EXPECT_FALSE(kdf.deriveKey(p, "correct horsf").equals(base));
    // Each edit changes one input on a fresh copy of p, so a differing key can be traced to that
    // input alone. The lambdas capture nothing, which lets them convert to plain function
    // pointers.
    for (auto edit : std::initializer_list<void (*)(KdfParams&)>{
             [](KdfParams& q) { q.salt[0] ^= 1; }, [](KdfParams& q) { q.memory = 8200; },
             [](KdfParams& q) { q.iterations = 2; }, [](KdfParams& q) { q.parallelism = 1; }}) {
        KdfParams q = p;
        edit(q);
        EXPECT_FALSE(kdf.deriveKey(q, "correct horse").equals(base));
    }
    p.hashLength = 64;
    EXPECT_EQ(kdf.deriveKey(p, "correct horse").size(), 64u);
}

TEST(VirelKdf, RefusesParametersTheReaderWouldNeverProduce) {
    const VirelKdf kdf;
    KdfParams p = KdfParams::fresh();
    // 1 << 30 is far above the reader's ceiling of 524288. deriveKey refuses it and does not
    // clamp, so no attempt is made to use that much memory.
    p.memory = 1 << 30;
    EXPECT_EQ(failureOf([&] { kdf.deriveKey(p, "x"); }), "Argument");
    p = KdfParams::fresh();
    // Four bytes are below the minimum of 8 that the reader accepts.
    p.salt.resize(4);
    EXPECT_EQ(failureOf([&] { kdf.deriveKey(p, "x"); }), "Argument");
}

}  // namespace
}  // namespace virel::crypto
