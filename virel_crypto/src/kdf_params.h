#pragma once

#include "virel_crypto/src/bytes.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace virel::crypto {

// The Argon2id parameters of a vault, stored as the JSON object
// {"salt","memory","iterations","parallelism","hashLength","algo":"argon2id"}.
// Readers clamp every number into a range the program can run, so a hostile or damaged file can neither ask
// for gigabytes of memory nor weaken the derivation below a floor.
struct KdfParams {
    static constexpr std::uint32_t kDefaultMemoryKiB = 65536;
    static constexpr std::uint32_t kDefaultIterations = 3;
    static constexpr std::uint32_t kDefaultParallelism = 4;
    static constexpr std::uint32_t kDefaultHashLength = 32;
    static constexpr std::size_t kSaltLength = 16;
    static constexpr std::size_t kMinSaltLength = 8;
    static constexpr std::size_t kMaxSaltLength = 64;
    // The ranges readers clamp into and the derivation accepts.
    static constexpr std::uint32_t kMinMemoryKiB = 8192;
    static constexpr std::uint32_t kMaxMemoryKiB = 524288;
    static constexpr std::uint32_t kMinIterations = 1;
    static constexpr std::uint32_t kMaxIterations = 6;
    static constexpr std::uint32_t kMinParallelism = 1;
    static constexpr std::uint32_t kMaxParallelism = 8;
    static constexpr std::uint32_t kMinHashLength = 16;
    static constexpr std::uint32_t kMaxHashLength = 64;

    Bytes salt;
    std::uint32_t memory = kDefaultMemoryKiB;  // KiB
    std::uint32_t iterations = kDefaultIterations;
    std::uint32_t parallelism = kDefaultParallelism;
    std::uint32_t hashLength = kDefaultHashLength;  // bytes

    // The parameters of a new vault: a fresh 16-byte salt and the defaults.
    static KdfParams fresh();
    static Bytes randomSalt();

    nlohmann::ordered_json toJson() const;
    // "salt" must be a Base64 text of 8..64 bytes (TypeError / FormatError); a number that is missing or not a
    // JSON integer (2.0 included) takes its default; every number is then clamped to its range.
    static KdfParams fromJson(const nlohmann::ordered_json& object);

    bool operator==(const KdfParams&) const = default;
};

}  // namespace virel::crypto
