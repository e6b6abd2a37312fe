// The backup file's format and its round trips over real vaults: the same vault merging or replacing from its
// own backup, and a fresh vault with another master password taking in the backup of the first.

#include "app/application/backup/encrypted_backup.h"

#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"
#include "tests/application/backup/backup_test_vault.h"
#include "tests/support/log_history.h"
#include "tests/support/temp_app_support.h"
#include "virel_crypto/src/vault_labels.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

using Json = nlohmann::ordered_json;

// Everything a backup carries apart from vault_meta. The tests dump these tables separately
// because an import is expected to change them, while the vault row must stay as the receiving
// vault had it.
const QStringList kEight{QStringLiteral("folders"),       QStringLiteral("tags"),         QStringLiteral("assets"),
                         QStringLiteral("asset_tags"),    QStringLiteral("asset_links"),  QStringLiteral("credentials"),
                         QStringLiteral("ssh_host_keys"), QStringLiteral("sessions_meta")};

// The Json alias is an ordered_json, so keys come back in the order the file has them. Comparing
// the result with a vector therefore checks the order too, which plain nlohmann::json would lose
// by sorting.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

class EncryptedBackupTest : public AppSupportTest {
  protected:
    // A fatal failure inside requireKeyring() returns from that helper alone, so it is checked
    // here before a vault is built. The log history is cleared last, so that countLogged() in a
    // test sees nothing from the making of the vault.
    void SetUp() override {
        requireKeyring();
        if (HasFatalFailure()) return;
        a = std::make_unique<TestVault>(support.root() + QStringLiteral("/a"), kRight);
        clearLogHistory();
    }
    // Ends the vault while the base fixture's support object, whose root holds the vault's
    // directory, is still alive.
    void TearDown() override { a.reset(); }

    QString file(const QString& name) const { return support.root() + QLatin1Char('/') + name; }

    std::unique_ptr<TestVault> a;
};

TEST_F(EncryptedBackupTest, ANewVaultExportsCompactJsonWithEightEmptyTablesAndItsVaultRow) {
    const QString path = file(QStringLiteral("new.virelbak"));
    await(a->backup->exportTo(path, a->key()));
    EXPECT_EQ(countLogged(QStringLiteral("Backup exported to ") + path), 1);
    // The mask keeps the two read bits of group and others; zero means that neither is set on the
    // exported file.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    const QByteArray text = fileBytes(path);
    // Compared as raw text, since a parsed object could not show what the first bytes are. The
    // prefix stops right after the opening quote of n, whose value is not fixed here.
    EXPECT_TRUE(text.startsWith(R"({"magic":"VIRELBAK","version":1,"payload":{"n":")")) << text.left(60).data();
    const Json outer = Json::parse(text.toStdString());
    // Dumped again without blanks it is the same text: no blank or line break stands between tokens.
    EXPECT_EQ(outer.dump(), text.toStdString());
    EXPECT_EQ(keysOf(outer), (std::vector<std::string>{"magic", "version", "payload", "vaultMeta"}));
    // vaultMeta stands beside the payload and not inside it, so it can be read before the payload
    // is decrypted.
    EXPECT_EQ(keysOf(outer["vaultMeta"]),
              (std::vector<std::string>{"kdfParamsJson", "wrappedDataKey", "verifier", "schemaVersion"}));
    EXPECT_EQ(outer["vaultMeta"]["schemaVersion"], 2);

    const crypto::AesGcmBox box;
    // Decrypts the payload directly with the vault's key and the backup label instead of importing
    // it, so the inner document can be checked as it was written.
    const crypto::Bytes plain = box.decrypt(*a->key(), crypto::EncryptedPayload::fromJson(outer["payload"]),
                                            crypto::asBytes(crypto::kBackupLabel));
    const Json inner = Json::parse(plain.begin(), plain.end());
    EXPECT_EQ(keysOf(inner), (std::vector<std::string>{"magic", "version", "exportedAt", "tables"}));
    EXPECT_EQ(inner["magic"], "VIRELBAK");
    EXPECT_EQ(inner["version"], 1);
    // Requires UTC with exactly three digits of milliseconds: 2026-02-01T00:00:00.000Z matches,
    // 2026-02-01T00:00:00Z does not.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"))
                    .match(QString::fromStdString(inner["exportedAt"].get<std::string>()))
                    .hasMatch());
    std::vector<std::string> names;
    for (const QString& n : backupTableNames()) names.push_back(n.toStdString());
    // An ordered comparison: the tables must stand in the file in the order of backupTableNames(),
    // and a table without rows must still have its key.
    EXPECT_EQ(keysOf(inner["tables"]), names);
    for (const QString& n : kEight) EXPECT_TRUE(inner["tables"][n.toStdString()].empty()) << n.toStdString();
    // Fatal on purpose, because the next line indexes the first row.
    ASSERT_EQ(inner["tables"]["vault_meta"].size(), 1u);
    EXPECT_EQ(inner["tables"]["vault_meta"][0]["id"], 1);

    // A file made by another program without vaultMeta imports as before: same key, same tables.
    const QString bare = file(QStringLiteral("bare.virelbak"));
    // Works on a copy with the payload untouched, so the vault's own key still opens it and no
    // password has to be given.
    Json stripped = outer;
    stripped.erase("vaultMeta");
    writeBytes(bare, QByteArray::fromStdString(stripped.dump()));
    EXPECT_EQ(importOutcome(*a, bare, std::nullopt), QStringLiteral("ok"));
}

TEST_F(EncryptedBackupTest, TheSameVaultMergesToNoChangeAndReplacesToTheBackup) {
    a->seed();
    const QString path = file(QStringLiteral("seeded.virelbak"));
    await(a->backup->exportTo(path, a->key()));
    const QString before = a->dump();
    // Taken before the local changes below, this is the state that the replacing import must bring
    // back.
    const QString beforeEight = a->dump(kEight);

    EXPECT_EQ(importOutcome(*a, path, std::nullopt), QStringLiteral("ok"));
    EXPECT_EQ(countLogged(QStringLiteral("Backup imported from ") + path), 1);
    EXPECT_EQ(a->dump(), before);

    // Local changes after the backup: an asset of its own, a changed folder, and the vault row rewritten (a new
    // wrap of the same key would look like this) which neither mode may touch.
    a->exec(
        QStringLiteral("INSERT INTO assets(id,name,type,created_at,updated_at) VALUES ('local','mine','note',"
                       "'2026-02-01T00:00:00Z','2026-02-01T00:00:00Z')"));
    // The backup holds this folder as 'Prod', so the merge has a row with the same id and another
    // content to settle.
    a->exec(QStringLiteral("UPDATE folders SET name = 'Renamed' WHERE id = 'f1'"));
    // The appended blank leaves the JSON's meaning alone but changes the stored text, so an import
    // that wrote the backup's vault row back would show up in the dump.
    a->exec(QStringLiteral("UPDATE vault_meta SET schema_version = 2, kdf_params_json = kdf_params_json || ' '"));
    const QString meta = a->dump({QStringLiteral("vault_meta")});

    EXPECT_EQ(importOutcome(*a, path, std::nullopt), QStringLiteral("ok"));
    EXPECT_EQ(a->dump({QStringLiteral("vault_meta")}), meta);
    // On a merge the backup's version of a row wins over the local one with the same id, while a
    // row that the backup does not know, such as the asset 'local', stays.
    EXPECT_EQ(await(a->db->select(QStringLiteral("SELECT name FROM folders WHERE id = 'f1'"))).first().value("name"),
              QStringLiteral("Prod"));
    EXPECT_EQ(await(a->db->select(QStringLiteral("SELECT id FROM assets WHERE id = 'local'"))).size(), 1);

    BackupImportOptions replace;
    replace.merge = false;
    EXPECT_EQ(importOutcome(*a, path, std::nullopt, replace), QStringLiteral("ok"));
    // Replacing removes the asset 'local' as well, since it is not part of beforeEight.
    EXPECT_EQ(a->dump(kEight), beforeEight);
    EXPECT_EQ(a->dump({QStringLiteral("vault_meta")}), meta);
}

TEST_F(EncryptedBackupTest, ARestoredTagOfALocalNameTakesOverItsLinks) {
    // The values go in by position: id, name, colour. The backup is taken while 'prod' has the id
    // 'backup-prod'.
    a->exec(QStringLiteral("INSERT INTO tags VALUES ('backup-prod','prod','#ff0000')"));
    const QString path = file(QStringLiteral("tags.virelbak"));
    await(a->backup->exportTo(path, a->key()));

    // Locally the tag is made anew under another id, and an asset is tagged with it.
    a->exec(QStringLiteral("DELETE FROM tags"));
    a->exec(QStringLiteral("INSERT INTO tags VALUES ('local-prod','prod','#0000ff')"));
    a->exec(
        QStringLiteral("INSERT INTO assets(id,name,type,created_at,updated_at) VALUES ('x','x','note',"
                       "'2026-02-01T00:00:00Z','2026-02-01T00:00:00Z')"));
    // This link names the id that is about to disappear, so it must be moved to the backup's tag
    // or it would be lost or dangle.
    a->exec(QStringLiteral("INSERT INTO asset_tags VALUES ('x','local-prod')"));

    EXPECT_EQ(importOutcome(*a, path, std::nullopt), QStringLiteral("ok"));
    // One tag 'prod' is left, with the backup's id and colour, and the local asset's link has
    // moved from 'local-prod' to 'backup-prod'.
    EXPECT_EQ(a->dump({QStringLiteral("tags"), QStringLiteral("asset_tags")}),
              QStringLiteral("tags:\n  color=QString:#ff0000|id=QString:backup-prod|name=QString:prod\n"
                             "asset_tags:\n  asset_id=QString:x|tag_id=QString:backup-prod"));
}

TEST_F(EncryptedBackupTest, AFreshVaultWithAnotherPasswordTakesInTheBackupWithThatPassword) {
    a->seed();
    const QString path = file(QStringLiteral("a.virelbak"));
    await(a->backup->exportTo(path, a->key()));
    // kWrong is simply B's own master password here; it is wrong for A's vault, as kRight is for
    // B's.
    TestVault b(support.root() + QStringLiteral("/b"), kWrong);
    const QString bMeta = b.dump({QStringLiteral("vault_meta")});
    const QString bEmpty = b.dump(kEight);

    // Without the password the file is refused as another vault's, before anything is written.
    EXPECT_EQ(importOutcome(b, path, std::nullopt),
              QStringLiteral("VirelException(backup_key_required): 备份来自另一个保险库，请输入它的主密码"));
    EXPECT_EQ(b.dump(kEight), bEmpty);

    EXPECT_EQ(importOutcome(b, path, kRight), QStringLiteral("ok"));
    const QStringList ciphers{QStringLiteral("ciphertext"), QStringLiteral("passphrase_ciphertext")};
    // The two ciphertext columns are kept out of the comparison: the same secret under A's key and
    // under B's key does not give the same text. Their plain texts are compared below.
    EXPECT_EQ(b.dump(kEight, ciphers), a->dump(kEight, ciphers));
    EXPECT_EQ(b.dump({QStringLiteral("vault_meta")}), bMeta);

    // Every secret opens under B's own key to A's plain text.
    const auto secrets = [](TestVault& v) {
        QStringList out;
        // Ordering by id makes the lists of two vaults comparable entry by entry. A row gives one
        // entry, or two when it has a passphrase.
        for (const DbRow& row : await(v.db->select(
                 QStringLiteral("SELECT ciphertext, passphrase_ciphertext FROM credentials ORDER BY id")))) {
            out << v.open(row.value("ciphertext").toString());
            if (!row.value("passphrase_ciphertext").isNull())
                out << v.open(row.value("passphrase_ciphertext").toString());
        }
        return out;
    };
    EXPECT_EQ(secrets(b), (QStringList{"s3cret-root", "-----BEGIN KEY-----", "key-passphrase"}));
    EXPECT_EQ(secrets(b), secrets(*a));

    // B still opens with its own password alone.
    await(b.service->lock());
    // Locking first makes the unlock start from the password again. A's password opened the backup
    // but must not have become a password of B.
    EXPECT_THROW(await(b.service->unlock(kRight)), AuthFailedException);
    await(b.service->unlock(kWrong));
    EXPECT_EQ(secrets(b).size(), 3);
}

}  // namespace
}  // namespace virel::test
