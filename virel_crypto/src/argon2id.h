#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace virel::crypto {

// One Argon2id computation (RFC 9106, version 0x13) into `out`, with as many threads as lanes. The vault uses
// neither a secret nor associated data; both are here so that the RFC's own test vector can check this call.
// Throws FacilityError when libargon2 refuses the inputs.
void argon2id(std::uint32_t iterations, std::uint32_t memoryKiB, std::uint32_t lanes, std::string_view password,
              std::span<const std::uint8_t> salt, std::span<const std::uint8_t> secret,
              std::span<const std::uint8_t> associatedData, std::span<std::uint8_t> out);

}  // namespace virel::crypto
