/*
 * Checks the parameters against the limits in KdfParams, then runs Argon2id straight into a wiping
 * buffer.
 */
#include "virel_crypto/src/kdf.h"

#include "virel_crypto/src/argon2id.h"
#include "virel_crypto/src/crypto_errors.h"

namespace virel::crypto {

// All checks come before the allocation and the hashing, so bad parameters cost nothing.
// Parameters read by KdfParams::fromJson pass them, as it enforces the same limits.
SecretBuffer VirelKdf::deriveKey(const KdfParams& params, std::string_view password) const {
    // Params built in code bypass the reader's clamps; refuse what the reader could never produce.
    if (params.salt.size() < KdfParams::kMinSaltLength || params.salt.size() > KdfParams::kMaxSaltLength) {
        throw ArgumentError("Invalid KDF salt length");
    }
    // Both ends are allowed: 8192 KiB passes and 8191 does not.
    const auto outside = [](std::uint32_t value, std::uint32_t lo, std::uint32_t hi) {
        return value < lo || value > hi;
    };
    if (outside(params.memory, KdfParams::kMinMemoryKiB, KdfParams::kMaxMemoryKiB) ||
        outside(params.iterations, KdfParams::kMinIterations, KdfParams::kMaxIterations) ||
        outside(params.parallelism, KdfParams::kMinParallelism, KdfParams::kMaxParallelism) ||
        outside(params.hashLength, KdfParams::kMinHashLength, KdfParams::kMaxHashLength)) {
        throw ArgumentError("KDF parameters out of range");
    }
    // Owning the output before the hash runs means a throw from argon2id still wipes it.
    SecretBuffer key(params.hashLength);
    argon2id(params.iterations, params.memory, params.parallelism, password, params.salt, {}, {},
             std::span<std::uint8_t>(key.data(), key.size()));
    return key;
}

}  // namespace virel::crypto
