/*
 * Moves a sealed payload between its struct, its JSON object and its Base64 text. Encoding goes
 * struct, JSON, compact dump, Base64; decoding undoes these steps in reverse and ends in fromJson,
 * where the field checks for both stored forms sit. Each step back throws on bad input, so a
 * caller gets either a payload within the limits or an exception.
 */
#include "virel_crypto/src/encrypted_payload.h"

#include "virel_crypto/src/base64.h"
#include "virel_crypto/src/crypto_errors.h"
#include "virel_crypto/src/utf8.h"

namespace virel::crypto {
namespace {

// A payload object is one level deep; a hostile text of millions of nested brackets would otherwise make the
// parser build a tree as large as the text before the type check refuses it.
constexpr int kMaxJsonDepth = 16;

}  // namespace

std::string EncryptedPayload::encode() const { return base64Encode(asBytes(toJson().dump())); }

EncryptedPayload EncryptedPayload::decode(std::string_view text) {
    // Checked before decoding, so at most 12,582,912 bytes reach the parser. The larger ciphertext
    // limit can therefore only be hit by callers that use fromJson directly.
    if (text.size() > kMaxTextLength) throw FormatError("Encrypted payload too large");
    const Bytes raw = base64Decode(text);
    const std::string json = decodeUtf8(raw);
    nlohmann::ordered_json parsed;
    try {
        parsed = nlohmann::ordered_json::parse(
            json, [](int depth, nlohmann::ordered_json::parse_event_t, nlohmann::ordered_json&) {
                // FormatError is not an nlohmann exception, so it passes the catch below with its
                // own message.
                if (depth > kMaxJsonDepth) throw FormatError("Encrypted payload JSON nested too deeply");
                return true;
            });
    } catch (const nlohmann::json::exception&) {
        throw FormatError("Invalid encrypted payload JSON");
    }
    if (!parsed.is_object()) throw TypeError("Encrypted payload is not a JSON object");
    return fromJson(parsed);
}

nlohmann::ordered_json EncryptedPayload::toJson() const {
    // The ordered type keeps insertion order, so the order of these assignments fixes the encoded
    // text.
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["n"] = base64Encode(nonce);
    o["c"] = base64Encode(ciphertext);
    o["m"] = base64Encode(mac);
    o["v"] = 1;
    return o;
}

EncryptedPayload EncryptedPayload::fromJson(const nlohmann::ordered_json& object) {
    if (!object.is_object()) throw TypeError("Encrypted payload is not a JSON object");
    // Returns a pointer into the object instead of a copy, or null when the key is missing or not
    // a string; it stays valid only while the object does.
    const auto text = [&](const char* key) -> const std::string* {
        const auto it = object.find(key);
        return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
    };
    const std::string* n = text("n");
    const std::string* c = text("c");
    const std::string* m = text("m");
    if (!n || !c || !m) throw FormatError("Invalid encrypted payload fields");
    EncryptedPayload p{base64Decode(*n), base64Decode(*c), base64Decode(*m)};
    if (p.nonce.empty() || p.nonce.size() > kMaxNonceLength) throw FormatError("Invalid nonce");
    if (p.mac.size() < kMinMacLength || p.mac.size() > kMaxMacLength) throw FormatError("Invalid MAC");
    if (p.ciphertext.size() > kMaxCiphertextLength) throw FormatError("Ciphertext too large");
    return p;
}

}  // namespace virel::crypto
