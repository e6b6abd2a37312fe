/*
 * Hashes a host public-key blob and formats the digest as text; the 32 bytes of SHA-256 give 43
 * Base64 characters after the prefix.
 */
#include "app/data/adapters/ssh/host_key_fingerprint.h"

#include <QCryptographicHash>

namespace virel {

QString hostKeyFingerprint(const QByteArray& publicKeyBlob) {
    const QByteArray digest = QCryptographicHash::hash(publicKeyBlob, QCryptographicHash::Sha256);
    return QStringLiteral("SHA256:") +
           QString::fromLatin1(digest.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
}

}  // namespace virel
