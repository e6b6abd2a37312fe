#pragma once

#include "app/core/errors/virel_exception.h"
#include "app/domain/entities/db_row.h"
#include "app/domain/ports/vault_meta_record.h"
#include "virel_crypto/src/aes_gcm.h"
#include "virel_crypto/src/bytes.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace virel {

// The pure part of the backup file (.virelbak): building its text from the vault's rows and reading one back,
// without the database or any file. UTF-8 JSON without blanks between tokens: the outer object {"magic":
// "VIRELBAK","version":1,"payload":{...},"vaultMeta":{...}} whose payload is the AES-256-GCM seal, under the
// vault's data key with the backup label as associated data, of the inner object {"magic","version",
// "exportedAt","tables"}. vaultMeta, the vault row of the vault that wrote the file, lets another vault open
// the file with that vault's master password; files without it are read all the same.

inline constexpr qsizetype kBackupLimit = 67108864;  // 64 MiB: the plain text, the outer text, a file to read

// The nine tables in the order of the inner object.
const QStringList& backupTableNames();
// The eight restored tables in the order of restoring, each with its restored columns.
struct RestoreTable {
    QString name;
    QStringList columns;
};
const QList<RestoreTable>& restoreTables();

// One table as read for an export: its columns in the table's order and its rows' values in that order
// (QString, qlonglong, double or a null QVariant).
struct TableDump {
    QString name;
    QStringList columns;
    QList<QVariantList> rows;
};

// The tables of a backup, each a list of rows from column name to value (QString, qlonglong, double or null).
using BackupTables = QMap<QString, QList<DbRow>>;

// A file that was read: its tables and, when it carries one, the vault row of the vault that wrote it.
struct BackupContents {
    BackupTables tables;
    std::optional<VaultMetaRecord> vaultMeta;
};

// The backup of another vault, whose data key is not the caller's: opening it takes the key that the master
// password of that vault gives from vaultMeta.
class BackupKeyRequired : public VirelException {
  public:
    explicit BackupKeyRequired(VaultMetaRecord vaultMeta);
    const VaultMetaRecord& vaultMeta() const { return vaultMeta_; }

  private:
    VaultMetaRecord vaultMeta_;
};

// The file's text for the dumps (the nine tables in order), exportedAt and the vault row (written as vaultMeta
// when given). Fails with StateError "备份明文过大（>64 MB），已拒绝导出" or "备份文件过大（>64 MB），已拒绝写出".
QByteArray buildBackupFile(const QList<TableDump>& dumps, const QString& exportedAt,
                           const std::optional<VaultMetaRecord>& vaultMeta, crypto::ByteView key,
                           const crypto::AesGcmBox& box);

// The outer object of a file's bytes, checked up to the payload: the size, JSON, magic, version, the payload's
// kind and vaultMeta's fields. Every refusal is the one the format names (StateError, FormatError, TypeError).
struct BackupEnvelope {
    crypto::EncryptedPayload payload;
    std::optional<VaultMetaRecord> vaultMeta;
};
BackupEnvelope readBackupEnvelope(const QByteArray& bytes);

// Whether the vault row's verifier opens under the key (the row belongs to the vault of that key).
bool verifierOpens(const VaultMetaRecord& vaultMeta, crypto::ByteView key, const crypto::AesGcmBox& box);

// The payload opened under the key and the inner object read: its magic, the nine tables, each row an object
// whose values are texts, numbers or null. A wrong key or a changed byte fails with crypto::AuthenticationError.
BackupTables openBackupPayload(const crypto::EncryptedPayload& payload, crypto::ByteView key,
                               const crypto::AesGcmBox& box);

}  // namespace virel
