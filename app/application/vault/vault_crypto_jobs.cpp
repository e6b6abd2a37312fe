/*
 * Moves key derivation, vault creation and unlocking onto the CPU pool. Each function copies the
 * password into a shared secret buffer on the calling thread, and the job's closure holds that
 * buffer until the work is done.
 */
#include "app/application/vault/vault_crypto_jobs.h"

#include "app/core/async/cpu_pool.h"
#include "app/core/secrets/crypto_conversions.h"

namespace virel {

QFuture<SharedSecret> deriveKeyOnPool(crypto::KdfParams params, const QString& password) {
    auto secret = std::make_shared<crypto::SecretBuffer>(secretUtf8(password));
    return runOnPool([params = std::move(params), secret]() {
        // asStringView() only views the buffer, so the captured pointer must stay alive for the
        // whole derivation.
        return std::make_shared<crypto::SecretBuffer>(crypto::VirelKdf().deriveKey(params, asStringView(*secret)));
    });
}

QFuture<std::shared_ptr<crypto::VaultBootstrap>> createVaultOnPool(const QString& password) {
    auto secret = std::make_shared<crypto::SecretBuffer>(secretUtf8(password));
    return runOnPool([secret]() {
        // The bootstrap is returned behind a shared pointer because the future's result must be
        // copyable, and copies then share one data key.
        return std::make_shared<crypto::VaultBootstrap>(crypto::VaultKeyService().createVault(asStringView(*secret)));
    });
}

QFuture<SharedSecret> unlockVaultOnPool(const QString& password, crypto::KdfParams params,
                                        crypto::EncryptedPayload verifier, crypto::EncryptedPayload wrappedDataKey) {
    auto secret = std::make_shared<crypto::SecretBuffer>(secretUtf8(password));
    // The job owns its parameters and payloads, so the caller may drop its record while the job
    // runs.
    return runOnPool(
        [secret, params = std::move(params), verifier = std::move(verifier), wrapped = std::move(wrappedDataKey)]() {
            return std::make_shared<crypto::SecretBuffer>(
                crypto::VaultKeyService().unlock(asStringView(*secret), params, verifier, wrapped));
        });
}

}  // namespace virel
