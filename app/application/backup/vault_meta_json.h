#pragma once

#include "app/domain/ports/vault_meta_record.h"

#include <nlohmann/json.hpp>

namespace virel {

// The vault row as the JSON object that backup files and the sync server carry: "kdfParamsJson" (the KDF
// parameters' JSON as a text), "wrappedDataKey" and "verifier" (encrypted-payload objects) and
// "schemaVersion", in that order.
nlohmann::ordered_json vaultMetaToJson(const VaultMetaRecord& record);

// The reverse. A field of the wrong kind fails with crypto::TypeError (a missing text or payload too), a payload
// with bad fields with crypto::FormatError; a missing "schemaVersion" reads as 1.
VaultMetaRecord vaultMetaFromJson(const nlohmann::ordered_json& object);

}  // namespace virel
