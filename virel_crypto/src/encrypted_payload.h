#pragma once

#include "virel_crypto/src/bytes.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace virel::crypto {

// The result of one AES-GCM seal and its two stored forms: the JSON object {"n","c","m","v":1} (Base64 fields)
// embedded in backup and sync files, and the text form (Base64 of that object's compact JSON) kept in the
// vault's text columns. Readers check every size before anything is decrypted, since stored data may come from
// a hostile file or server.
struct EncryptedPayload {
    Bytes nonce;
    Bytes ciphertext;
    Bytes mac;

    // Limits applied by the readers.
    static constexpr std::size_t kMaxTextLength = 16'777'216;
    static constexpr std::size_t kMaxNonceLength = 32;
    static constexpr std::size_t kMinMacLength = 8;
    static constexpr std::size_t kMaxMacLength = 64;
    static constexpr std::size_t kMaxCiphertextLength = 67'108'864;

    std::string encode() const;
    // Fails with FormatError (too long, bad Base64, bad UTF-8, bad JSON, bad fields) or TypeError (not an object).
    static EncryptedPayload decode(std::string_view text);

    nlohmann::ordered_json toJson() const;
    static EncryptedPayload fromJson(const nlohmann::ordered_json& object);

    bool operator==(const EncryptedPayload&) const = default;
};

}  // namespace virel::crypto
