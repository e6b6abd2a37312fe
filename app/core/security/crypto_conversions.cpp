/*
 * Copies secret text into a SecretBuffer and overwrites secret characters in strings.
 */
#include "app/core/security/crypto_conversions.h"

#include <openssl/crypto.h>

namespace virel {

crypto::SecretBuffer secretUtf8(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    crypto::SecretBuffer secret = crypto::SecretBuffer::copyOf(asByteView(utf8));
    // Comes after copyOf has taken the bytes; the array was freshly converted here, so data()
    // reaches its own storage.
    OPENSSL_cleanse(utf8.data(), static_cast<std::size_t>(utf8.size()));
    return secret;
}

void cleanse(std::string& text) {
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
}

void wipeText(QString& text) {
    if (!text.isEmpty() && text.isDetached()) {
        // Sized in bytes: 8 QChars take 16.
        OPENSSL_cleanse(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    }
    text.clear();
}

}  // namespace virel
