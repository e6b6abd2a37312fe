/*
 * Moves sealed credentials from one key to another by decrypting each text and encrypting it
 * again, in place in the given rows. The rest of a row is left as it is.
 */
#include "app/application/backup/credential_reseal.h"

#include "app/core/secrets/crypto_conversions.h"
#include "app/domain/entities/row_fields.h"
#include "virel_crypto/src/crypto_errors.h"

#include <string>

namespace virel {
namespace {

// A column that is absent or null is left alone, as for a credential without a passphrase. The
// cell is replaced only after both decryption and encryption have succeeded.
void resealColumn(DbRow& row, const QString& column, crypto::ByteView from, crypto::ByteView to,
                  const crypto::AesGcmBox& box) {
    const auto it = row.find(column);
    if (it == row.end() || rowfields::isNull(*it)) return;
    if (it->typeId() != QMetaType::QString) {
        throw crypto::TypeError("credential " + column.toStdString() + " is not a text");
    }
    std::string plain = box.decryptUtf8(it->toString().toStdString(), from);
    std::string sealed = box.encryptUtf8(to, plain);
    cleanse(plain);
    *it = QString::fromStdString(sealed);
}

}  // namespace

// An exception stops the loop with earlier rows already under the new key and later ones under the
// old, so a caller must discard the list after a failure.
void resealCredentialRows(QList<DbRow>& rows, crypto::ByteView from, crypto::ByteView to,
                          const crypto::AesGcmBox& box) {
    static const QString ciphertext = QStringLiteral("ciphertext");
    static const QString passphrase = QStringLiteral("passphrase_ciphertext");
    for (DbRow& row : rows) {
        resealColumn(row, ciphertext, from, to, box);
        resealColumn(row, passphrase, from, to, box);
    }
}

// Tables without a credentials entry are left unchanged, without an error.
void resealCredentials(BackupTables& tables, crypto::ByteView from, crypto::ByteView to, const crypto::AesGcmBox& box) {
    const auto it = tables.find(QStringLiteral("credentials"));
    if (it != tables.end()) resealCredentialRows(*it, from, to, box);
}

}  // namespace virel
