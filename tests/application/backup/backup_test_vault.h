/*
 * Gives backup tests real vaults to export from and import into, plus helpers that read and write
 * whole files and run an import to its final text. The vault service and the backup service of a
 * TestVault are built over one shared database, and its helpers await each asynchronous call, so a
 * test reads as plain sequential steps. seed supplies known rows, and dump turns tables into text
 * for comparing a vault before and after an import.
 */
#pragma once

#include "app/application/backup/backup_file.h"
#include "app/application/backup/encrypted_backup.h"
#include "app/application/vault/vault_crypto_jobs.h"
#include "app/application/vault/vault_service.h"
#include "app/core/secrets/crypto_conversions.h"
#include "app/data/database/virel_database.h"
#include "tests/application/vault/vault_test_database.h"
#include "tests/application/vault/vault_test_service.h"
#include "tests/support/coro.h"

#include <QFile>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace virel::test {

// One real vault in a folder of its own: its database, its vault service (created and unlocked under the
// password) and a backup service over the database.
struct TestVault {
    TestVault(const QString& directory, const QString& password) : store(directory) {
        db = store.open();
        service = makeVaultService(db, now);
        // Awaited, so that a test can ask for the data key or seal a secret as soon as the
        // constructor returns.
        await(service->create(password));
        backup = std::make_shared<EncryptedBackup>(db);
    }
    // The services are released before the database they were built on is disposed, and awaiting
    // the disposal lets it finish before store is destroyed.
    ~TestVault() {
        backup.reset();
        service.reset();
        if (db) await(db->dispose());
    }

    BackupKey key() const { return service->dataKey(); }
    void exec(const QString& sql, const QVariantList& parameters = {}) { await(db->execute(sql, parameters)); }
    QString seal(const QString& plain) { return await(service->encryptSecret(plain)); }
    QString open(const QString& payload) { return await(service->decryptSecret(payload)); }

    // Every row of the tables as text, sorted, the columns of dropped left out: equal texts, equal tables.
    QString dump(const QStringList& tables = backupTableNames(), const QStringList& dropped = {}) {
        QStringList out;
        for (const QString& table : tables) {
            QStringList rows;
            for (const DbRow& row : await(db->select(QStringLiteral("SELECT * FROM ") + table))) {
                QStringList cells;
                for (auto it = row.begin(); it != row.end(); ++it) {
                    if (dropped.contains(it.key())) continue;
                    // The type name tells a number 22 from the text 22, and <null> keeps NULL
                    // apart from an empty text.
                    cells << it.key() + QLatin1Char('=') +
                                 (it->isNull()
                                      ? QStringLiteral("<null>")
                                      : QString::fromLatin1(it->typeName()) + QLatin1Char(':') + it->toString());
                }
                rows << cells.join(QLatin1Char('|'));
            }
            // A SELECT without ORDER BY promises no row order, so unsorted text could differ for
            // equal tables.
            rows.sort();
            out << table + QStringLiteral(":\n  ") + rows.join(QStringLiteral("\n  "));
        }
        return out.join(QLatin1Char('\n'));
    }

    // Folders, tags, three assets with tag links and a link, two credentials (one with a passphrase), a host
    // key and a history row.
    void seed() {
        // Referenced rows come first throughout: f1 before its child f2, then tags and credentials
        // before the assets and links that name them.
        exec(QStringLiteral("INSERT INTO folders VALUES ('f1','Prod',NULL,0),('f2','Web','f1',1)"));
        exec(QStringLiteral("INSERT INTO tags VALUES ('t1','prod','#ff0000'),('t2','web','#00ff00')"));
        // The three placeholders are c1's secret, c2's secret and c2's passphrase, in that order.
        // Each is sealed by this vault's own service, so that its data key can open them later.
        exec(QStringLiteral("INSERT INTO credentials VALUES ('c1','root pw','password',?,NULL,'2026-01-01T00:00:00Z'),"
                            "('c2','deploy key','privateKey',?,?,'2026-01-02T00:00:00Z')"),
             {seal(QStringLiteral("s3cret-root")), seal(QStringLiteral("-----BEGIN KEY-----")),
              seal(QStringLiteral("key-passphrase"))});
        // No column names are given, so each row needs a value for every column in table order. a3
        // leaves its folder and credential NULL, while a1 and a2 set both.
        exec(QStringLiteral(
            "INSERT INTO assets VALUES "
            "('a1','web-1','host','f2','10.0.0.1',22,'root',NULL,'',0,'c1','2026-01-01T00:00:00Z','2026-01-01T00:00:"
            "00Z'),"
            "('a2','db-1','postgres','f1','10.0.0.2',5432,'app','main','notes',1,'c2','2026-01-01T00:00:00Z',"
            "'2026-01-03T00:00:00Z'),"
            "('a3','cache','redis',NULL,'10.0.0.3',6379,NULL,NULL,'',2,NULL,'2026-01-01T00:00:00Z',"
            "'2026-01-01T00:00:00Z')"));
        exec(QStringLiteral("INSERT INTO asset_tags VALUES ('a1','t1'),('a1','t2'),('a2','t1')"));
        exec(QStringLiteral("INSERT INTO asset_links VALUES ('l1','a1','a2','uses')"));
        exec(
            QStringLiteral("INSERT INTO ssh_host_keys VALUES ('h1','10.0.0.1',22,'SHA256:abc','ssh-ed25519',"
                           "'2026-01-01T00:00:00Z')"));
        exec(QStringLiteral("INSERT INTO sessions_meta VALUES ('s1','a1','ssh','2026-01-04T00:00:00Z','web-1')"));
    }

    VaultService::Clock::time_point now = kClockStart;
    TestVaultDatabase store;
    std::shared_ptr<VirelDatabase> db;
    std::shared_ptr<VaultService> service;
    std::shared_ptr<EncryptedBackup> backup;
};

// A file that cannot be opened gives the same empty array as an empty file.
inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ASSERT macros need a function returning void; when one fails it leaves only this helper, and
// the calling test goes on.
inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Truncating matters when a path is used again: a shorter file must not keep the tail of a
    // longer one.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// What an import ends with, or "ok": as the backup page runs it, asking for the other vault's password (when
// one is given) once the file turns out to be another vault's.
inline QString importOutcome(TestVault& into, const QString& file, const std::optional<QString>& password,
                             BackupImportOptions options = {}) {
    // The inner try answers only the request for another key; the outer one also catches what
    // unlocking or the second attempt throws.
    try {
        try {
            await(into.backup->importFrom(file, into.key(), options));
        } catch (const BackupKeyRequired& required) {
            // With no password to offer, the request itself is passed on to the outer try.
            if (!password) throw;
            // The key parameters, verifier and wrapped key come from the file's own record, so the
            // password unlocks the data key of the vault that wrote the file, not the receiving
            // one.
            const VaultMetaRecord& meta = required.vaultMeta();
            const SharedSecret fileKey = await(unlockVaultOnPool(
                *password, crypto::KdfParams::fromJson(nlohmann::ordered_json::parse(meta.kdfParamsJson.toStdString())),
                meta.verifier, meta.wrappedDataKey));
            // The second attempt still passes the receiving vault's key; only the file's key is
            // added to the options.
            options.fileKey = fileKey;
            await(into.backup->importFrom(file, into.key(), options));
        }
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return QStringLiteral("ok");
}

}  // namespace virel::test
