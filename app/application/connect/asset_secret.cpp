/*
 * Fetches an asset's credential, decrypts its texts through the vault and hands them out in
 * buffers that can be wiped in place. Each decrypted text is copied once and its shared original
 * overwritten, so the caller ends up as the holder of the remaining copy and wipes it after use.
 */
#include "app/application/connect/asset_secret.h"

#include "app/application/vault/vault_service.h"
#include "app/core/errors/virel_exception.h"

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace virel {
namespace {

// A copy in a buffer of its own; the decrypted original (shared with its future's result) is wiped.
QString ownCopy(QString& decrypted) {
    // Built from pointer and length, which copies the characters; a plain QString copy would share
    // the buffer that the next line overwrites.
    QString copy(decrypted.constData(), decrypted.size());
    overwriteSecretText(decrypted);
    return copy;
}

}  // namespace

void overwriteSecretText(QString& text) {
    // isMutable is false for text without a buffer of its own, such as a literal, whose memory
    // must not be written.
    if (!text.isEmpty() && text.data_ptr().isMutable()) {
        // Written through the shared buffer on purpose: every holder of this text holds the same secret.
        auto* chars = const_cast<QChar*>(text.constData());
        // constData does not detach. Going through data() would zero a fresh copy and leave the
        // shared characters as they were.
        std::fill(chars, chars + text.size(), QChar(u'\0'));
    }
    text.clear();
}

void wipeSecret(DecryptedSecret& secret) {
    overwriteSecretText(secret.secret);
    if (secret.passphrase) overwriteSecretText(*secret.passphrase);
    secret.passphrase.reset();
}

QCoro::Task<DecryptedSecret> decryptAssetSecret(Asset asset, VaultService& vault, CredentialLookup credentialById) {
    if (!asset.credentialId) throw VirelException(QStringLiteral("资产未绑定凭据"), QStringLiteral("no_credential"));
    QCoro::Task<std::optional<Credential>> lookup = credentialById(*asset.credentialId);
    const std::optional<Credential> credential = co_await std::move(lookup);
    if (!credential) throw VirelException(QStringLiteral("凭据不存在"), QStringLiteral("credential_missing"));

    DecryptedSecret out;
    out.kind = credential->kind;
    // Covers a failure between the two texts: if the passphrase does not decrypt, the secret
    // already copied is wiped.
    SecretWipe wipeOnFailure(out);
    QFuture<QString> secretText = vault.decryptSecret(credential->ciphertext);
    QString secret = co_await secretText;
    out.secret = ownCopy(secret);
    if (credential->passphraseCiphertext) {
        QFuture<QString> passphraseText = vault.decryptSecret(*credential->passphraseCiphertext);
        QString passphrase = co_await passphraseText;
        out.passphrase = ownCopy(passphrase);
    }
    // Moved out before the guard ends, so that its wipe meets emptied texts and not the ones being
    // returned.
    DecryptedSecret result = std::move(out);
    co_return result;
}

}  // namespace virel
