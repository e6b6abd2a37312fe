/*
 * Creates Argon2id parameters for new vaults and converts them to and from JSON. The reader treats
 * its inputs differently: a bad salt is an error, while a bad number is replaced or clamped.
 */
#include "virel_crypto/src/kdf_params.h"

#include "virel_crypto/src/base64.h"
#include "virel_crypto/src/crypto_errors.h"
#include "virel_crypto/src/secure_random.h"

#include <algorithm>
#include <limits>

namespace virel::crypto {
namespace {

// Starts from the fallback, replaces it only with a JSON integer, and clamps last. For memory,
// 1024 becomes 8192, -5 becomes 8192, and the text "4" leaves the default 65536. The bounds must
// fit in 32 unsigned bits for the final cast to keep the value.
std::uint32_t readClamped(const nlohmann::ordered_json& o, const char* key, std::uint32_t fallback, std::int64_t lo,
                          std::int64_t hi) {
    std::int64_t v = fallback;
    const auto it = o.find(key);
    if (it != o.end()) {
        // nlohmann keeps "2.0" and "1e3" as floating-point numbers, which is what "not an integer" means here.
        if (it->is_number_unsigned()) {
            const auto u = it->get<std::uint64_t>();
            // Saturates so that a huge number ends at the upper bound; a plain cast of 2^63 would
            // turn negative and end at the lower one.
            v = u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                    ? std::numeric_limits<std::int64_t>::max()
                    : static_cast<std::int64_t>(u);
        } else if (it->is_number_integer()) {
            v = it->get<std::int64_t>();
        }
    }
    return static_cast<std::uint32_t>(std::clamp(v, lo, hi));
}

}  // namespace

Bytes KdfParams::randomSalt() { return randomBytes(kSaltLength); }

KdfParams KdfParams::fresh() {
    KdfParams p;
    p.salt = randomSalt();
    return p;
}

nlohmann::ordered_json KdfParams::toJson() const {
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["salt"] = base64Encode(salt);
    o["memory"] = memory;
    o["iterations"] = iterations;
    o["parallelism"] = parallelism;
    o["hashLength"] = hashLength;
    o["algo"] = "argon2id";
    return o;
}

KdfParams KdfParams::fromJson(const nlohmann::ordered_json& o) {
    if (!o.is_object()) throw TypeError("KDF parameters are not a JSON object");
    const auto saltIt = o.find("salt");
    if (saltIt == o.end() || !saltIt->is_string()) throw TypeError("KDF salt is not a text");
    KdfParams p;
    p.salt = base64Decode(saltIt->get_ref<const std::string&>());
    // The salt cannot be clamped like the numbers, because cutting or padding it would derive a
    // different key.
    if (p.salt.size() < kMinSaltLength || p.salt.size() > kMaxSaltLength) {
        throw FormatError("Invalid KDF salt length");
    }
    p.memory = readClamped(o, "memory", kDefaultMemoryKiB, kMinMemoryKiB, kMaxMemoryKiB);
    p.iterations = readClamped(o, "iterations", kDefaultIterations, kMinIterations, kMaxIterations);
    p.parallelism = readClamped(o, "parallelism", kDefaultParallelism, kMinParallelism, kMaxParallelism);
    p.hashLength = readClamped(o, "hashLength", kDefaultHashLength, kMinHashLength, kMaxHashLength);
    return p;
}

}  // namespace virel::crypto
