#pragma once

#include <string_view>

namespace virel::crypto {

// The fixed values that bind sealed vault data to its role. Every vault, backup and sync file ever written
// depends on them: a vault sealed with one set opens only with the same set, so these values must NEVER change.
//
// Associated data of the wrapped data key (14 ASCII characters).
inline constexpr std::string_view kVaultKeyLabel = "virel.vault.k1";
// Associated data of the verifier (14 ASCII characters).
inline constexpr std::string_view kVerifierLabel = "virel.verify.1";
// The known plain text the verifier seals under the data key (8 ASCII characters).
inline constexpr std::string_view kVerifierText = "virel-ok";

static_assert(kVaultKeyLabel.size() == 14 && kVerifierLabel.size() == 14 && kVerifierText.size() == 8);

}  // namespace virel::crypto
