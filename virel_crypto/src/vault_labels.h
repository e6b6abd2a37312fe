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

// Associated data of a backup file's payload (11 ASCII characters): a payload sealed for another role (a
// credential's secret, the verifier) never opens as a backup, nor the other way round.
inline constexpr std::string_view kBackupLabel = "virel.bak.1";

static_assert(kVaultKeyLabel.size() == 14 && kVerifierLabel.size() == 14 && kVerifierText.size() == 8);
static_assert(kBackupLabel.size() == 11);

}  // namespace virel::crypto
