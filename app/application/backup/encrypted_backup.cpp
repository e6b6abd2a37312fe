/*
 * Moves the vault between the local database and one encrypted file. Export dumps the tables on
 * the database's worker, then builds, seals and writes the file on the CPU pool. Import runs the
 * other way: decryptTables reads and opens the file on the pool, choosing between the caller's key
 * and the file's own, and applyTables writes the result in one transaction. The two halves share
 * nothing but the BackupTables value, so a file that does not open fails before a row changes. The
 * coroutines take copies of the database pointer and the box before they first wait.
 */
#include "app/application/backup/encrypted_backup.h"

#include "app/application/backup/credential_reseal.h"
#include "app/core/async/cpu_pool.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"
#include "app/core/paths/disk_space.h"
#include "app/data/database/db_row_view.h"
#include "app/data/database/virel_database.h"
#include "app/data/repositories/sqlite_vault_repository.h"
#include "virel_crypto/src/encrypted_payload.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <qcoro/qcorofuture.h>

namespace virel {
namespace {

// Reads the tables in the order of backupTableNames, one dump for each name. exportTo takes the
// vault row from the last dump, so that order matters beyond the file's layout.
QList<TableDump> readTables(DbStatements& statements) {
    QList<TableDump> dumps;
    for (const QString& name : backupTableNames()) {
        TableDump dump{name, {}, {}};
        statements.selectEach(QStringLiteral("SELECT * FROM ") + name, {}, [&dump](const DbRowView& row) {
            const int count = row.columnCount();
            // Column names come from the first row. A table without rows therefore yields a dump
            // with no columns as well as no rows.
            if (dump.columns.isEmpty()) {
                for (int i = 0; i < count; ++i) dump.columns.append(row.columnName(i));
            }
            QVariantList values;
            values.reserve(count);
            for (int i = 0; i < count; ++i) values.append(row.value(i));
            dump.rows.append(std::move(values));
        });
        dumps.append(std::move(dump));
    }
    return dumps;
}

// The vault row of the dump, as the file's vaultMeta; none without a row (a vault not yet created).
std::optional<VaultMetaRecord> vaultMetaOf(const TableDump& dump) {
    // A vault has one row here, so the first is taken; the loop below pairs each column name with
    // the value at the same index.
    if (dump.rows.isEmpty()) return std::nullopt;
    DbRow row;
    for (qsizetype i = 0; i < dump.columns.size(); ++i) row.insert(dump.columns[i], dump.rows.first().value(i));
    VaultMetaRecord record;
    record.kdfParamsJson = row.value(QStringLiteral("kdf_params_json")).toString();
    // The two payloads are stored as encoded texts in the row and are decoded here, so that the
    // file carries them as structured payloads.
    record.wrappedDataKey =
        crypto::EncryptedPayload::decode(row.value(QStringLiteral("wrapped_data_key")).toString().toStdString());
    record.verifier = crypto::EncryptedPayload::decode(row.value(QStringLiteral("verifier")).toString().toStdString());
    record.schemaVersion = row.value(QStringLiteral("schema_version")).toInt();
    return record;
}

// QSaveFile writes to a temporary file and puts it in the place of path at commit. Until then an
// older backup under the same name stays whole.
void writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw StateError(QStringLiteral("无法写入备份文件：") + file.errorString());
    }
    // The file holds the whole vault: readable by its owner alone, as the vault's own files are.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A short write skips the commit. The error text is taken before cancelWriting, so that the
    // message tells of the write or commit that failed.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        const QString problem = file.errorString();
        file.cancelWriting();
        throw StateError(QStringLiteral("无法写入备份文件：") + problem);
    }
}

QByteArray readFile(const QString& path) {
    const QFileInfo info(path);
    // A path that does not exist passes this check on purpose: the open below then fails with the
    // system's own reason instead of a message about the size.
    if (info.exists() && (info.size() < 1 || info.size() > kBackupLimit)) {
        throw StateError(QStringLiteral("备份文件过大或为空（上限 64 MB）"));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw StateError(QStringLiteral("无法读取备份文件：") + file.errorString());
    }
    // One byte past the limit, so that a file grown since the size check is still refused.
    return file.read(kBackupLimit + 1);
}

}  // namespace

EncryptedBackup::EncryptedBackup(std::shared_ptr<VirelDatabase> database, crypto::AesGcmBox box)
    : database_(std::move(database)), box_(std::move(box)) {}

QCoro::Task<void> EncryptedBackup::exportTo(QString file, BackupKey key) {
    const std::shared_ptr<VirelDatabase> database = database_;
    const crypto::AesGcmBox box = box_;
    // An empty key means that the vault is locked. Thrown inside the coroutine, the exception
    // reaches the caller through the awaited task.
    if (!key) throw VaultLockedException();

    // The free space is checked before the tables are read, so that a full volume costs no
    // database work.
    QCoro::Task<void> space = DiskSpace::assertWritable(file);
    co_await std::move(space);
    const QString exportedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);

    QCoro::Task<QList<TableDump>> reading = database->run(&readTables);
    QList<TableDump> dumps = co_await std::move(reading);

    // The job holds its own reference to the key, which keeps the buffer alive until the file is
    // sealed, even if the vault lets go of it meanwhile.
    auto writing = runOnPool([dumps = std::move(dumps), exportedAt, key, box, file]() {
        const QByteArray text = buildBackupFile(dumps, exportedAt, vaultMetaOf(dumps.last()), *key, box);
        writeFile(file, text);
    });
    co_await writing;
    logInfo(QStringLiteral("Backup exported to ") + file);
}

QCoro::Task<BackupTables> EncryptedBackup::decryptTables(QString file, BackupKey key, BackupKey fileKey) {
    const crypto::AesGcmBox box = box_;
    if (!key) throw VaultLockedException();
    auto opening = runOnPool([file, key, fileKey, box]() -> BackupTables {
        const BackupEnvelope envelope = readBackupEnvelope(readFile(file));
        // The caller's key is tried first. A file without vaultMeta cannot tell whose it is, so it
        // is opened under that key directly; with vaultMeta, the verifier decides. When the
        // verifier opens, a given fileKey is not used and no secret is sealed anew.
        if (!envelope.vaultMeta || verifierOpens(*envelope.vaultMeta, *key, box)) {
            return openBackupPayload(envelope.payload, *key, box);
        }
        // The exception carries the file's vault row, from which the caller can derive the file's
        // data key and call again with it as fileKey.
        if (!fileKey) throw BackupKeyRequired(*envelope.vaultMeta);
        BackupTables tables = openBackupPayload(envelope.payload, *fileKey, box);
        // Opening the payload frees the rows, but the secrets inside them are still sealed under
        // the file's key. They are moved to the caller's key here, before the tables leave the
        // job.
        resealCredentials(tables, *fileKey, *key, box);
        return tables;
    });
    BackupTables tables = co_await opening;
    co_return tables;
}

QCoro::Task<void> EncryptedBackup::importFrom(QString file, BackupKey key, BackupImportOptions options) {
    const std::shared_ptr<VirelDatabase> database = database_;
    const crypto::AesGcmBox box = box_;
    // Both steps are members and use the object's fields, so they run on a copy that lives in this
    // coroutine's frame. The import then goes on even when the object it was called on is gone.
    EncryptedBackup worker(database, box);
    QCoro::Task<BackupTables> decrypting = worker.decryptTables(file, key, options.fileKey);
    BackupTables tables = co_await std::move(decrypting);
    QCoro::Task<void> applying = worker.applyTables(
        std::move(tables), options.merge, std::move(options.replaceVaultMeta), {options.resealLocalFrom, key});
    co_await std::move(applying);
    logInfo(QStringLiteral("Backup imported from ") + file);
}

QCoro::Task<void> EncryptedBackup::applyTables(BackupTables tables, bool merge,
                                               std::optional<VaultMetaRecord> replaceVaultMeta,
                                               std::pair<BackupKey, BackupKey> resealLocal) {
    auto body = [tables = std::move(tables), merge, meta = std::move(replaceVaultMeta), resealLocal,
                 box = box_](DbStatements& statements) {
        // The vault row changes in the same transaction as the credentials, so the stored wrapped
        // key and the secrets sealed under it cannot part.
        if (meta) writeVaultMeta(statements, *meta);
        // This must come before the restore. Now all credentials are still local ones under the
        // old key; after the inserts the table would mix rows of both keys, and the restored ones
        // would not open under it. Without merge the rows are deleted below, so there is nothing
        // to seal anew.
        if (merge && resealLocal.first && resealLocal.second) {
            QList<DbRow> local =
                statements.select(QStringLiteral("SELECT id, ciphertext, passphrase_ciphertext FROM credentials"));
            resealCredentialRows(local, *resealLocal.first, *resealLocal.second, box);
            for (const DbRow& row : local) {
                statements.execute(
                    QStringLiteral("UPDATE credentials SET ciphertext = ?, passphrase_ciphertext = ? WHERE id = ?"),
                    {row.value(QStringLiteral("ciphertext")), row.value(QStringLiteral("passphrase_ciphertext")),
                     row.value(QStringLiteral("id"))});
            }
        }
        if (!merge) {
            // The vault row is in none of these tables, so emptying them keeps the row that was
            // just written or the local one.
            for (const char* table : {"sessions_meta", "asset_tags", "asset_links", "assets", "credentials",
                                      "ssh_host_keys", "tags", "folders"}) {
                statements.execute(QStringLiteral("DELETE FROM ") + QLatin1String(table));
            }
        }
        for (const RestoreTable& table : restoreTables()) {
            // A table the file lacks gives an empty list here and so no inserts: in a merge its
            // local rows stay, after the emptying it remains empty.
            restoreTable(statements, table.name, tables.value(table.name), table.columns);
        }
    };
    QCoro::Task<void> applying = database_->runInTransaction(std::move(body));
    co_await std::move(applying);
}

void EncryptedBackup::restoreTable(DbStatements& statements, const QString& table, const QList<DbRow>& rows,
                                   const QStringList& columns) {
    const bool tags = table == QLatin1String("tags");
    // Built once for all rows of the table. For tags with the columns id and name it reads INSERT
    // OR REPLACE INTO tags(id,name) VALUES (?,?).
    const QString sql = QStringLiteral("INSERT OR REPLACE INTO ") + table + QLatin1Char('(') +
                        columns.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
                        QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
    QVariantList parameters;
    for (const DbRow& row : rows) {
        parameters.clear();
        // Values follow the order of columns, the same order as in the statement's text. Names and
        // order come from the restore list, not from the file.
        for (const QString& column : columns) parameters.append(row.value(column));
        if (tags) {
            // The restored tag replaces a local one of the same name under another id; the schema keeps no
            // foreign keys, so the local links would keep pointing at the deleted id and drop out of every
            // asset's tags. They move to the restored id first.
            const QVariant id = row.value(QStringLiteral("id"));
            const QVariant name = row.value(QStringLiteral("name"));
            for (const DbRow& local :
                 statements.select(QStringLiteral("SELECT id FROM tags WHERE name = ? AND id IS NOT ?"), {name, id})) {
                // Example: the local tag t1 and the restored tag t9 are both named prod. An
                // asset's link to t1 becomes a link to t9. OR REPLACE covers an asset already
                // linked to t9, where the move would otherwise run into a uniqueness conflict.
                statements.execute(QStringLiteral("UPDATE OR REPLACE asset_tags SET tag_id = ? WHERE tag_id = ?"),
                                   {id, local.value(QStringLiteral("id"))});
            }
        }
        statements.execute(sql, parameters);
    }
}

}  // namespace virel
