/*
 * Checks the stored form of an encrypted payload in both directions: a JSON object with the
 * members n, c, m and v, and the Base64 text wrapped around it. The reader tests start from a
 * small fixed sample, change a field and read it back, so they exercise parsing alone. The tamper
 * table encrypts a real text with AES-GCM instead, damages the result and runs decode followed by
 * decrypt, so a row fails either in the reader or at authentication. Failures are compared as the
 * short strings failureOf makes.
 */
#include "virel_crypto/src/encrypted_payload.h"
#include "tests/virel_crypto/test_bytes.h"
#include "virel_crypto/src/aes_gcm.h"
#include "virel_crypto/src/base64.h"

#include <gtest/gtest.h>

#include <functional>

namespace virel::crypto {
namespace {

using nlohmann::ordered_json;
using test::failureOf;
using test::hex;

// The cipher text is plain ASCII and the tag one repeated byte, so this value suits reading and
// writing but not decrypting.
EncryptedPayload sample() { return {hex("000102030405060708090a0b"), toBytes("cipher"), Bytes(16, 0xab)}; }

TEST(EncryptedPayload, WritesTheStoredForms) {
    const EncryptedPayload p = sample();
    // The exact string pins the member order and padded Base64: 12 nonce bytes give 16 characters
    // without padding, 16 tag bytes give 24 ending in "==".
    EXPECT_EQ(p.toJson().dump(), R"({"n":"AAECAwQFBgcICQoL","c":"Y2lwaGVy","m":"q6urq6urq6urq6urq6urqw==","v":1})");
    // The field bytes are thus Base64-encoded twice, once inside the JSON and once with the whole
    // object.
    EXPECT_EQ(p.encode(), base64Encode(toBytes(p.toJson().dump())));
    EXPECT_EQ(EncryptedPayload::decode(p.encode()), p);
    EXPECT_EQ(EncryptedPayload::fromJson(p.toJson()), p);
    // A reader that parsed with the unordered JSON type passes its object straight in.
    EXPECT_EQ(EncryptedPayload::fromJson(nlohmann::json::parse(p.toJson().dump())), p);
}

TEST(EncryptedPayload, ReadsAnyVersionAndTheFieldSizesAtTheLimits) {
    // One and 32 bytes are the ends of the accepted nonce range; the tamper table holds the
    // lengths just outside, 0 and 33.
    const std::pair<const char*, Bytes> nonces[] = {{"one byte", Bytes(1)}, {"32 bytes", Bytes(32)}};
    for (const auto& [name, nonce] : nonces) {
        EncryptedPayload p = sample();
        p.nonce = nonce;
        EXPECT_EQ(EncryptedPayload::decode(p.encode()), p) << name;
    }
    // The tag range runs from 8 to 64 bytes here, and 4 and 65 are refused below.
    for (std::size_t tag : {8u, 64u}) {
        EncryptedPayload p = sample();
        p.mac = Bytes(tag, 1);
        EXPECT_EQ(EncryptedPayload::fromJson(p.toJson()), p) << tag;
    }
    // The version takes no part in equality or acceptance: an object with v 2, or with no v at
    // all, still equals the sample.
    ordered_json o = sample().toJson();
    o["v"] = 2;
    EXPECT_EQ(EncryptedPayload::fromJson(o), sample());
    o.erase("v");
    EXPECT_EQ(EncryptedPayload::fromJson(o), sample());
    // By now v is gone as well, so this sends an unknown member and a missing version through the
    // full text path.
    o["extra"] = "ignored";
    EXPECT_EQ(EncryptedPayload::decode(base64Encode(toBytes(o.dump()))), sample());
}

TEST(EncryptedPayload, MaxCipherTextIsAcceptedOneMoreIsNot) {
    // The limit counts decoded bytes, not Base64 characters. The object goes straight to fromJson,
    // so the separate limit on the whole text, which decode applies, plays no part.
    ordered_json o = sample().toJson();
    o["c"] = base64Encode(Bytes(EncryptedPayload::kMaxCiphertextLength));
    EXPECT_EQ(failureOf([&] { EncryptedPayload::fromJson(o); }), "ok");
    o["c"] = base64Encode(Bytes(EncryptedPayload::kMaxCiphertextLength + 1));
    EXPECT_EQ(failureOf([&] { EncryptedPayload::fromJson(o); }), "Format: Ciphertext too large");
}

// Every way a stored payload can be damaged or forged: each fails with its own error and yields no data.
TEST(EncryptedPayload, TamperTable) {
    const AesGcmBox box;
    const SecretBuffer key = SecretBuffer::random(32);
    const Bytes aad = toBytes("virel.verify.1");
    const EncryptedPayload good = box.encrypt(key, toBytes("the secret text"), aad);
    // The undamaged payload has to open first; otherwise an "Auth" below could come from a wrong
    // key or label and not from the row's own damage.
    ASSERT_EQ(box.decrypt(key, EncryptedPayload::decode(good.encode()), aad), toBytes("the secret text"));

    // Edits the decoded bytes and encodes them again, so the Base64 and JSON stay well formed and
    // only the field contents or lengths are wrong.
    const auto changed = [&](const std::function<void(EncryptedPayload&)>& edit) {
        EncryptedPayload p = good;
        edit(p);
        return p.encode();
    };
    // Edits the JSON itself, which allows forms the struct cannot hold, such as a missing member
    // or a number in place of text.
    const auto withJson = [&](const std::function<void(ordered_json&)>& edit) {
        ordered_json o = good.toJson();
        edit(o);
        return base64Encode(toBytes(o.dump()));
    };
    struct Row {
        const char* name;
        std::string text;
        std::string failure;
        Bytes aad;
    };
    // Lengths inside the limits get past the reader and fail as "Auth", which is why a tag cut to
    // 8 bytes does and one of 4 bytes does not. The blank replaces a character, so the length
    // stays a multiple of four and the character is refused; the line break adds one, so the
    // length is refused first.
    const Row rows[] = {
        {"flipped nonce byte", changed([](auto& p) { p.nonce[3] ^= 0x01; }), "Auth", aad},
        {"flipped cipher byte", changed([](auto& p) { p.ciphertext[0] ^= 0x80; }), "Auth", aad},
        {"flipped tag byte", changed([](auto& p) { p.mac[15] ^= 0x01; }), "Auth", aad},
        {"tag cut to 8 bytes", changed([](auto& p) { p.mac.resize(8); }), "Auth", aad},
        {"cipher text cut", changed([](auto& p) { p.ciphertext.pop_back(); }), "Auth", aad},
        {"wrong aad", good.encode(), "Auth", toBytes("virel.vault.k1")},
        {"no aad", good.encode(), "Auth", {}},
        {"empty nonce", changed([](auto& p) { p.nonce.clear(); }), "Format: Invalid nonce", aad},
        {"33-byte nonce", changed([](auto& p) { p.nonce.resize(33); }), "Format: Invalid nonce", aad},
        {"4-byte tag", changed([](auto& p) { p.mac.resize(4); }), "Format: Invalid MAC", aad},
        {"65-byte tag", changed([](auto& p) { p.mac.resize(65); }), "Format: Invalid MAC", aad},
        {"nonce checked before tag", changed([](auto& p) { p.nonce.clear(), p.mac.clear(); }), "Format: Invalid nonce",
         aad},
        {"text too large", std::string(EncryptedPayload::kMaxTextLength + 1, 'A'),
         "Format: Encrypted payload too large", aad},
        {"text with a blank", " " + good.encode().substr(1), "Format: Invalid Base64 character", aad},
        {"text with a line break", good.encode().insert(8, "\n"), "Format: Invalid Base64 length", aad},
        {"bad Base64 in a field", withJson([](auto& o) { o["n"] = "AAEC$wQF"; }), "Format: Invalid Base64 character",
         aad},
        {"URL-safe Base64 in a field", withJson([](auto& o) { o["m"] = "q6urq6urq6urq6urq6ur-w=="; }),
         "Format: Invalid Base64 character", aad},
        {"missing field", withJson([](auto& o) { o.erase("m"); }), "Format: Invalid encrypted payload fields", aad},
        {"number field", withJson([](auto& o) { o["c"] = 5; }), "Format: Invalid encrypted payload fields", aad},
        {"JSON array", base64Encode(toBytes("[1,2]")), "Type", aad},
        {"JSON text", base64Encode(toBytes("\"n\"")), "Type", aad},
        {"not JSON", base64Encode(toBytes("{\"n\":")), "Format: Invalid encrypted payload JSON", aad},
        {"not UTF-8", base64Encode(hex("7b226e223a22ff227d")), "Format: Invalid UTF-8", aad},
        {"deep nesting", base64Encode(toBytes(std::string(100000, '['))),
         "Format: Encrypted payload JSON nested too deeply", aad},
    };
    for (const auto& r : rows) {
        // Assigned only if decrypt returns, so it is still empty after a throw from either step.
        Bytes out;
        EXPECT_EQ(failureOf([&] { out = box.decrypt(key, EncryptedPayload::decode(r.text), r.aad); }), r.failure)
            << r.name;
        EXPECT_TRUE(out.empty()) << r.name;
    }
}

TEST(EncryptedPayload, FromJsonRefusesNonObjects) {
    // A value of the wrong JSON kind is a "Type" failure, while an object with wrong members is a
    // "Format" one. The nullptr below becomes a JSON null.
    EXPECT_EQ(failureOf([] { EncryptedPayload::fromJson(ordered_json::array()); }), "Type");
    EXPECT_EQ(failureOf([] { EncryptedPayload::fromJson(nullptr); }), "Type");
}

}  // namespace
}  // namespace virel::crypto
