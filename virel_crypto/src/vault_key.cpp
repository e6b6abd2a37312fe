/*
 * Creates and opens vaults through two layers of keys, so the password-derived key only ever seals
 * the data key.
 */
#include "virel_crypto/src/vault_key.h"

#include "virel_crypto/src/crypto_errors.h"
#include "virel_crypto/src/utf8.h"
#include "virel_crypto/src/vault_labels.h"

namespace virel::crypto {

VaultBootstrap VaultKeyService::createVault(std::string_view password) const {
    VaultBootstrap b;
    b.params = KdfParams::fresh();
    {
        const SecretBuffer kek = kdf_.deriveKey(b.params, password);
        b.dataKey = SecretBuffer::random(kDataKeyLength);
        b.wrappedDataKey = box_.encrypt(kek, b.dataKey, asBytes(kVaultKeyLabel));
    }
    b.verifier = box_.encrypt(b.dataKey, asBytes(kVerifierText), asBytes(kVerifierLabel));
    return b;
}

SecretBuffer VaultKeyService::unlock(std::string_view password, const KdfParams& params,
                                     const EncryptedPayload& verifier, const EncryptedPayload& wrappedDataKey) const {
    SecretBuffer dataKey;
    {
        const SecretBuffer kek = kdf_.deriveKey(params, password);
        dataKey = box_.decryptSecret(kek, wrappedDataKey, asBytes(kVaultKeyLabel));
    }
    // Reached only once unwrapping succeeded. If this or a check below throws, the destructor
    // wipes the data key, so callers never receive an unverified one.
    const SecretBuffer text = box_.decryptSecret(dataKey, verifier, asBytes(kVerifierLabel));
    if (!isValidUtf8(text)) throw FormatError("Invalid UTF-8");
    if (!text.equals(asBytes(kVerifierText))) throw StateError("Vault verifier mismatch");
    return dataKey;
}

}  // namespace virel::crypto
