#pragma once

#include "app/data/adapters/ssh/decrypted_secret.h"
#include "app/domain/entities/asset.h"
#include "app/domain/entities/credential.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace virel {

class VaultService;

using CredentialLookup = std::function<QCoro::Task<std::optional<Credential>>(QString id)>;

// The decrypted credential of the asset, for one connect. Fails with VirelException("资产未绑定凭据",
// "no_credential") without a bound credential, ("凭据不存在", "credential_missing") when it is not stored, and
// with VaultLockedException while the vault is locked. The texts are buffers of their own, so wiping them
// touches nothing else.
QCoro::Task<DecryptedSecret> decryptAssetSecret(Asset asset, VaultService& vault, CredentialLookup credentialById);

// Overwrites the text's characters in place, whoever else shares them, and empties it (unlike wipeText, which
// only lets a shared text go). For a decrypted secret once every holder is done with it: the other holders are
// the future it arrived through and a connect that has ended.
void overwriteSecretText(QString& text);
void wipeSecret(DecryptedSecret& secret);

// Wipes the secret when the scope ends, however it ends.
class SecretWipe {
  public:
    explicit SecretWipe(DecryptedSecret& secret) : secret_(secret) {}
    ~SecretWipe() { wipeSecret(secret_); }
    SecretWipe(const SecretWipe&) = delete;
    SecretWipe& operator=(const SecretWipe&) = delete;

  private:
    DecryptedSecret& secret_;
};

}  // namespace virel
