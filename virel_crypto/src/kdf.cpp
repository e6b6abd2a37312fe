#include "virel_crypto/src/kdf.h"

#include "virel_crypto/src/crypto_errors.h"

#include <argon2.h>

#include <string>

namespace virel::crypto {

SecretBuffer VirelKdf::deriveKey(const KdfParams& params, std::string_view password) const {
    // Params built in code bypass the reader's clamps; refuse what the reader could never produce.
    if (params.salt.size() < KdfParams::kMinSaltLength || params.salt.size() > KdfParams::kMaxSaltLength) {
        throw ArgumentError("Invalid KDF salt length");
    }
    const auto outside = [](std::uint32_t value, std::uint32_t lo, std::uint32_t hi) {
        return value < lo || value > hi;
    };
    if (outside(params.memory, KdfParams::kMinMemoryKiB, KdfParams::kMaxMemoryKiB) ||
        outside(params.iterations, KdfParams::kMinIterations, KdfParams::kMaxIterations) ||
        outside(params.parallelism, KdfParams::kMinParallelism, KdfParams::kMaxParallelism) ||
        outside(params.hashLength, KdfParams::kMinHashLength, KdfParams::kMaxHashLength)) {
        throw ArgumentError("KDF parameters out of range");
    }
    SecretBuffer key(params.hashLength);
    const int rc = argon2id_hash_raw(params.iterations, params.memory, params.parallelism, password.data(),
                                     password.size(), params.salt.data(), params.salt.size(), key.data(), key.size());
    if (rc != ARGON2_OK) throw FacilityError(std::string("Argon2id failed: ") + argon2_error_message(rc));
    return key;
}

}  // namespace virel::crypto
