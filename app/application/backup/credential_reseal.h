#pragma once

#include "app/application/backup/backup_file.h"
#include "virel_crypto/src/aes_gcm.h"
#include "virel_crypto/src/bytes.h"

namespace virel {

// Seals every credential secret of the tables (ciphertext and passphrase_ciphertext) anew: opened under the key
// of the vault that wrote them and sealed under the key of the vault that takes them in, so that a backup or a
// pull from another vault stays readable here. Heavy for many credentials: run it on the CPU pool, before the
// transaction that writes the rows. A secret that does not open under `from` fails the whole step with
// crypto::AuthenticationError; a value that is not a text fails with crypto::TypeError. The plain texts live
// only inside the step and are wiped.
void resealCredentials(BackupTables& tables, crypto::ByteView from, crypto::ByteView to, const crypto::AesGcmBox& box);

// The same for rows read from the local database (the credentials a pull does not overwrite).
void resealCredentialRows(QList<DbRow>& rows, crypto::ByteView from, crypto::ByteView to, const crypto::AesGcmBox& box);

}  // namespace virel
