#pragma once

#include "virel_crypto/src/encrypted_payload.h"

#include <QString>

namespace virel {

// The single vault_meta row (id 1): what unlocking the vault needs.
struct VaultMetaRecord {
    // JSON text of the key-derivation parameters.
    QString kdfParamsJson;
    // The data key, wrapped under the key derived from the master password.
    crypto::EncryptedPayload wrappedDataKey;
    // A known text sealed under the data key, to tell a wrong password from a damaged vault.
    crypto::EncryptedPayload verifier;
    // 2 for vaults this program creates.
    int schemaVersion = 2;

    friend bool operator==(const VaultMetaRecord&, const VaultMetaRecord&) = default;
};

}  // namespace virel
