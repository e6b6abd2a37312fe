#pragma once

#include "virel_crypto/src/encrypted_payload.h"
#include "virel_crypto/src/kdf_params.h"
#include "virel_crypto/src/secret_buffer.h"
#include "virel_crypto/src/vault_key.h"

#include <QFuture>
#include <QString>

#include <memory>

namespace virel {

// Key material that crosses threads and futures (a QFuture result must be copyable): one shared buffer, wiped
// when its last owner lets go or when the owner calls wipe() (the vault service does on lock).
using SharedSecret = std::shared_ptr<crypto::SecretBuffer>;

// The Argon2id-heavy vault operations, run on the CPU pool so the UI thread never blocks; co_await the result on
// the UI thread. The password is converted to UTF-8 before the job starts and wiped when it ends. Errors arrive
// unchanged (crypto::AuthenticationError, crypto::StateError "Vault verifier mismatch", crypto::FormatError ...).
QFuture<SharedSecret> deriveKeyOnPool(crypto::KdfParams params, const QString& password);
QFuture<std::shared_ptr<crypto::VaultBootstrap>> createVaultOnPool(const QString& password);
QFuture<SharedSecret> unlockVaultOnPool(const QString& password, crypto::KdfParams params,
                                        crypto::EncryptedPayload verifier, crypto::EncryptedPayload wrappedDataKey);

}  // namespace virel
