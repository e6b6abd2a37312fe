/*
 * Moves secret text into a SecretBuffer and overwrites the plain copies left in Qt and std
 * strings.
 */
#include "app/core/secrets/crypto_conversions.h"

#include <openssl/crypto.h>

namespace virel {

crypto::SecretBuffer secretUtf8(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    crypto::SecretBuffer secret = crypto::SecretBuffer::copyOf(asByteView(utf8));
    wipeBytes(utf8);
    return secret;
}

void wipeBytes(QByteArray& bytes) {
    // OPENSSL_cleanse is used because a plain memset before the clear could be optimized away.
    if (!bytes.isEmpty() && bytes.isDetached()) OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));
    bytes.clear();
}

void cleanse(std::string& text) {
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
}

void wipeText(QString& text) {
    if (!text.isEmpty() && text.isDetached()) {
        // size() counts two-byte QChars, so 8 of them are 16 bytes.
        OPENSSL_cleanse(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    }
    text.clear();
}

}  // namespace virel
