#pragma once

#include "app/application/backup/backup_file.h"
#include "app/domain/ports/vault_meta_record.h"
#include "virel_crypto/src/aes_gcm.h"
#include "virel_crypto/src/secret_buffer.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>

namespace virel {

class DbStatements;
class VirelDatabase;

// A data key lent for one operation (VaultService::dataKey, or the key a master password gave).
using BackupKey = std::shared_ptr<const crypto::SecretBuffer>;

struct BackupImportOptions {
    // True keeps the local rows the backup lacks; false empties the eight tables first.
    bool merge = true;
    // Written as the vault row, in the same transaction as the tables.
    std::optional<VaultMetaRecord> replaceVaultMeta;
    // The data key of the vault that wrote the file, when that is another vault (BackupKeyRequired): the file
    // opens under it and every credential secret is sealed anew under the caller's key before anything is
    // written. The local vault row and master password stay.
    BackupKey fileKey;
    // The key the local credentials are sealed under now, when it is not the one the restored rows open with (a
    // pull whose vault row replaces the local one): in a merge every local secret is sealed anew under the
    // caller's key in the same transaction, so that the ones the restore does not overwrite still open.
    BackupKey resealLocalFrom;
};

// Writes the whole vault to one encrypted backup file and reads such a file back into the vault, merging or
// replacing. The JSON and cipher work runs on the CPU pool, the file work off the UI thread (written through
// QSaveFile, so a failed export leaves no partial file), the database reads and the one transaction of a
// restore on the database's worker. Every check of an import ends before the database is touched.
class EncryptedBackup {
  public:
    explicit EncryptedBackup(std::shared_ptr<VirelDatabase> database, crypto::AesGcmBox box = {});

    // Refuses on a volume with less than 200 MiB free, and with the format's size refusals.
    QCoro::Task<void> exportTo(QString file, BackupKey key);

    // decryptTables, then applyTables. A file of another vault fails with BackupKeyRequired unless its key is
    // given as options.fileKey.
    QCoro::Task<void> importFrom(QString file, BackupKey key, BackupImportOptions options = {});

    // The file's tables, opened under key (or, for a file of another vault, under fileKey and re-sealed to
    // key). Touches no database.
    QCoro::Task<BackupTables> decryptTables(QString file, BackupKey key, BackupKey fileKey = {});

    // Writes the tables in one transaction: the replacement vault row, the emptying (merge false), then the
    // eight tables in restore order. A restored row replaces every local row it conflicts with; local tag
    // links of a tag that a restored tag of the same name replaces move to the restored tag's id.
    // resealLocal: from and to, the local credentials' key and the caller's (see resealLocalFrom).
    QCoro::Task<void> applyTables(BackupTables tables, bool merge, std::optional<VaultMetaRecord> replaceVaultMeta,
                                  std::pair<BackupKey, BackupKey> resealLocal = {});

  private:
    static void restoreTable(DbStatements& statements, const QString& table, const QList<DbRow>& rows,
                             const QStringList& columns);

    std::shared_ptr<VirelDatabase> database_;
    crypto::AesGcmBox box_;
};

}  // namespace virel
