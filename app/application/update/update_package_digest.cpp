/*
 * Compares a file's SHA-256 with an expected hex digest, testing the digest's form before the file
 * is opened.
 */
#include "app/application/update/update_package_digest.h"

#include <QCryptographicHash>
#include <QFile>

namespace virel {

bool isSha256Hex(const QString& text) {
    if (text.size() != 64) return false;
    for (QChar c : text) {
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!hex) return false;
    }
    return true;
}

bool sha256Matches(const QString& file, const QString& sha256) {
    if (!isSha256Hex(sha256)) return false;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // False on a read error, so the hash of a partly read file is never compared.
    if (!hash.addData(&in)) return false;
    // toHex() gives lower-case digits, so the expected text is lowered to match.
    return QString::fromLatin1(hash.result().toHex()) == sha256.toLower();
}

}  // namespace virel
