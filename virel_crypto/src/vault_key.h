#pragma once

#include "virel_crypto/src/aes_gcm.h"
#include "virel_crypto/src/encrypted_payload.h"
#include "virel_crypto/src/kdf.h"
#include "virel_crypto/src/kdf_params.h"
#include "virel_crypto/src/secret_buffer.h"

#include <string_view>

namespace virel::crypto {

// What creating a vault yields; the vault service stores all but the data key.
struct VaultBootstrap {
    KdfParams params;
    EncryptedPayload wrappedDataKey;
    EncryptedPayload verifier;
    SecretBuffer dataKey;  // 32 bytes
};

// The master-password scheme: Argon2id turns the password into a key-encryption key, which wraps a random data
// key; a verifier sealed under the data key proves on unlock that the right key came out. The key-encryption
// key lives only inside each call and is wiped before it returns. Synchronous and heavy: run it off the UI
// thread.
class VaultKeyService {
  public:
    static constexpr std::size_t kDataKeyLength = 32;

    VaultBootstrap createVault(std::string_view password) const;

    // A wrong password fails with AuthenticationError while unwrapping the data key; a verifier that opens but
    // holds another text fails with StateError "Vault verifier mismatch".
    SecretBuffer unlock(std::string_view password, const KdfParams& params, const EncryptedPayload& verifier,
                        const EncryptedPayload& wrappedDataKey) const;

  private:
    VirelKdf kdf_;
    AesGcmBox box_;
};

}  // namespace virel::crypto
