/*
 * Checks what opening the vault makes of the states a start can find on the disk: an empty folder,
 * a plain working file, an intact or damaged sealed file, or a device key that is absent or
 * unreadable. The tests build such a state with SQL scripts or by editing the sealed bytes, then
 * open the vault and compare rows, error text and the list of files left behind. The fixture's key
 * store is shared by sealing and opening, and some tests alter it between the two.
 */
#include "app/data/database/db_file_seal.h"
#include "app/data/database/sqlite_error.h"
#include "tests/data/database/support/db_test_support.h"

#include <sqlite3.h>

namespace virel::test {
namespace {

// Stands in front of the detail for failures to read the key as well as failures to decrypt, so
// the tests compare the whole message as this prefix plus the detail.
const QString kUnsealPrefix =
    QStringLiteral("Bad state: 本地库无法解封（设备密钥丢失或密封文件损坏）。请从备份恢复。详情: ");

// The tests append their own statements to this script, to add rows or to turn the version 1
// database into another variant.
QString v1Schema() {
    return QString::fromUtf8(readFile(QStringLiteral(VIREL_SOURCE_DIR "/tests/data/database/fixtures/v1_schema.sql")));
}

// n history rows for distinct assets, row i connected at minute i (row 1 the oldest).
QString historyRows(int n) {
    // Row 201 gets 03:21, from 201 / 60 and 201 % 60. The zero-padded fields make text order equal
    // time order. The hour reaches 24 at row 1440, so n must stay below that for valid times. The
    // single arg() call fills %1 and leaves the %02d formats for SQLite's printf.
    return QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               "INSERT INTO sessions_meta SELECT 's' || i, 'asset' || i, 'ssh', "
               "printf('2024-01-01T%02d:%02d:00.000Z', i / 60, i % 60), 'title ' || i FROM n;\n")
        .arg(n);
}

class DatabaseOpenTest : public DatabaseTest {
  protected:
    void makeWorkingFile(const QString& script) {
        // SQLite creates a missing database file but not a missing folder, so the folder has to
        // exist first.
        QDir().mkpath(dir());
        sqliteCli(working(), script);
    }
    // Seals the working file the way a clean quit leaves it: only the sealed file remains.
    void sealWorkingFile() {
        // The key comes from the fixture's store, so a later open can decrypt the file. With
        // another key the open would end in the unseal error, before it reached the content under
        // test.
        DbFileSeal seal(dir(), keys);
        seal.sealWorkingCopy(await(seal.secretKey()));
        // A failed ASSERT in a helper leaves only the helper; the calling test goes on.
        ASSERT_EQ(folderEntries(dir()), QStringList{QStringLiteral("virel.db.sealed")});
    }
};

TEST_F(DatabaseOpenTest, ANewFolderEndsAtVersionTwoWithEveryTableEmpty) {
    auto db = open();
    EXPECT_EQ(scalar(*db, "SELECT version FROM schema_version"), 2);
    // Reading the version alone would not reveal a second row in the table.
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM schema_version"), 1);
    for (const char* table : {"vault_meta", "folders", "tags", "assets", "asset_tags", "asset_links", "credentials",
                              "ssh_host_keys", "sessions_meta"}) {
        EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM ") + table), 0) << table;
    }
    EXPECT_EQ(await(db->select("PRAGMA journal_mode")).first().value("journal_mode").toString(), QStringLiteral("wal"));
    // SQLite keeps this setting per connection and not in the file, so each open has to turn it on
    // again.
    EXPECT_EQ(scalar(*db, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(scalar(*db, "PRAGMA secure_delete"), 1);
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM sqlite_schema WHERE name IN ('idx_assets_folder', 'idx_assets_name')"),
              2);

    await(db->execute("INSERT INTO sessions_meta VALUES ('x', 'a', 'ssh', '2024-01-01T00:00:00.000Z', NULL)"));
    try {
        // The id differs from the first row's, so the primary key cannot be what refuses it; only
        // the rule of one row per asset and kind can.
        await(db->execute("INSERT INTO sessions_meta VALUES ('y', 'a', 'ssh', '2024-01-02T00:00:00.000Z', NULL)"));
        FAIL() << "a second row for the same asset and kind";
    } catch (const SqliteError& e) {
        EXPECT_EQ(e.primaryCode(), SQLITE_CONSTRAINT);
    }
    // The log and shared-memory files exist while the database is open in WAL mode, so the
    // permissions must be checked before dispose.
    for (const QString& f : {working(), working() + "-wal", working() + "-shm"})
        EXPECT_EQ(permissions(f), kMode0600) << f.toStdString();
    EXPECT_EQ(permissions(dir()), kMode0700);
    await(db->dispose());
}

TEST_F(DatabaseOpenTest, VersionOneHistoryKeepsOnlyTheNewestRowOfEachPair) {
    // The newest of the three ssh rows is inserted between the other two. Keeping the first or the
    // last inserted row would therefore fail; only a comparison of the connection times picks
    // 'new'.
    makeWorkingFile(v1Schema() + R"sql(
INSERT INTO sessions_meta VALUES ('old', 'asset1', 'ssh', '2024-01-01T10:00:00.000Z', 'oldest');
INSERT INTO sessions_meta VALUES ('new', 'asset1', 'ssh', '2024-03-01T10:00:00.000Z', 'newest');
INSERT INTO sessions_meta VALUES ('mid', 'asset1', 'ssh', '2024-02-01T10:00:00.000Z', 'middle');
INSERT INTO sessions_meta VALUES ('sftp', 'asset1', 'sftp', '2024-01-05T10:00:00.000Z', NULL);
INSERT INTO sessions_meta VALUES ('two', 'asset2', 'ssh', '2023-12-01T10:00:00.000Z', 'other asset');
INSERT INTO folders(id, name) VALUES ('f1', 'kept');
)sql");
    auto db = open();
    EXPECT_EQ(scalar(*db, "SELECT version FROM schema_version"), 2);
    const auto rows = await(db->select("SELECT id, title FROM sessions_meta ORDER BY id"));
    // Five rows go in and three remain: ssh and sftp for asset1, and ssh for asset2. The size is
    // asserted because the lines below index into the list.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].value("id").toString(), QStringLiteral("new"));
    EXPECT_EQ(rows[0].value("title").toString(), QStringLiteral("newest"));
    EXPECT_EQ(rows[1].value("id").toString(), QStringLiteral("sftp"));
    EXPECT_TRUE(rows[1].value("title").isNull());
    EXPECT_EQ(rows[2].value("id").toString(), QStringLiteral("two"));
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM folders"), 1);
    await(db->dispose());
}

TEST_F(DatabaseOpenTest, VersionOneHistoryIsPrunedToTheNewest200) {
    // The two sides of the limit: with 200 rows nothing goes, with 201 only the oldest, s1, does.
    for (const int n : {200, 201}) {
        SCOPED_TRACE(n);
        // The previous round's dispose left a sealed file here, which would win over the new
        // working file.
        QDir(dir()).removeRecursively();
        makeWorkingFile(v1Schema() + historyRows(n));
        auto db = open();
        EXPECT_EQ(scalar(*db, "SELECT count(*) FROM sessions_meta"), 200);
        EXPECT_EQ(scalar(*db, "SELECT count(*) FROM sessions_meta WHERE id = 's1'"), n == 200 ? 1 : 0);
        EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM sessions_meta WHERE id = 's%1'").arg(n)), 1);
        await(db->dispose());
    }
}

TEST_F(DatabaseOpenTest, AVersionTwoDatabaseIsOnlyCheckedAndNeverPruned) {
    makeWorkingFile(v1Schema() + R"sql(
DROP TABLE sessions_meta;
CREATE TABLE sessions_meta (id TEXT PRIMARY KEY, asset_id TEXT NOT NULL, kind TEXT NOT NULL,
  last_connected_at TEXT NOT NULL, title TEXT, UNIQUE (asset_id, kind));
UPDATE schema_version SET version = 2;
)sql" + historyRows(250));
    // The table's own SQL text is kept to compare after the open: a table that was rebuilt with
    // the same rows could still differ here.
    const QString tableSql = sqliteCliQuery(working(), "SELECT sql FROM sqlite_schema WHERE name = 'sessions_meta'");
    auto db = open();
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM sessions_meta"), 250);
    EXPECT_EQ(
        await(db->select("SELECT sql FROM sqlite_schema WHERE name = 'sessions_meta'")).first().value("sql").toString(),
        tableSql);
    // The explicit call prunes.
    await(db->pruneSessionsMeta());
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM sessions_meta"), 200);
    // Of 250 rows the oldest 50 go, so s50 is the last one removed and s51 the first one kept.
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM sessions_meta WHERE id = 's50'"), 0);
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM sessions_meta WHERE id = 's51'"), 1);
    await(db->dispose());
}

TEST_F(DatabaseOpenTest, AVersionAboveTwoIsLeftAsItIs) {
    // Only the number changes: the table is still the version 1 form, without the unique pair. The
    // two inserts below succeed for that reason, which shows that the migration did not run.
    makeWorkingFile(v1Schema() + "UPDATE schema_version SET version = 3;\n");
    auto db = open();
    EXPECT_EQ(scalar(*db, "SELECT version FROM schema_version"), 3);
    await(db->execute("INSERT INTO sessions_meta VALUES ('x', 'a', 'ssh', '2024-01-01T00:00:00.000Z', NULL)"));
    EXPECT_NO_THROW(
        await(db->execute("INSERT INTO sessions_meta VALUES ('y', 'a', 'ssh', '2024-01-02T00:00:00.000Z', NULL)")));
    await(db->dispose());
}

// Each damaged sealed file fails with its own message, and leaves the sealed file and the working files exactly
// as they were.
TEST_F(DatabaseOpenTest, TamperedSealedFilesFailAndChangeNoFile) {
    // Each row makes one change to the good file; -1 switches a field off, and a flipAt of -2
    // picks the last byte.
    struct Row {
        const char* name;
        int flipAt;  // -1: none; counted from the end when below -1
        int truncateTo;
        int setVersion;
        const char* detail;
    };
    // Byte 5 holds the version. Flipping its lowest bit turns 1 into 0, hence the message about
    // version 0, while setVersion writes the 2 directly. Changes to the nonce, the cipher text or
    // the tag all end in the same message, because GCM authentication cannot tell which of them
    // was altered.
    const Row rows[] = {
        {"magic", 0, -1, -1, "Bad state: 密封库魔数不匹配"},
        {"version byte", 5, -1, -1, "Bad state: 不支持的密封库版本: 0"},
        {"version 2", -1, -1, 2, "Bad state: 不支持的密封库版本: 2"},
        {"nonce", 6, -1, -1, "AES-GCM authentication failed"},
        {"cipher text", 20, -1, -1, "AES-GCM authentication failed"},
        {"tag", -2, -1, -1, "AES-GCM authentication failed"},
        {"35 bytes", -1, 35, -1, "Bad state: 密封库文件过短或损坏"},
    };
    {
        auto db = open();
        await(db->execute("INSERT INTO folders(id, name) VALUES ('f', 'kept')"));
        await(db->dispose());
    }
    const QByteArray good = readFile(sealed());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts from the intact bytes each time, so damage does not add up from row to row.
        QByteArray bad = good;
        if (row.flipAt >= 0) bad[row.flipAt] = static_cast<char>(bad[row.flipAt] ^ 0x01);
        if (row.flipAt == -2) bad[bad.size() - 1] = static_cast<char>(bad[bad.size() - 1] ^ 0x01);
        if (row.truncateTo >= 0) bad.truncate(row.truncateTo);
        if (row.setVersion >= 0) bad[5] = static_cast<char>(row.setVersion);
        writeFile(sealed(), bad);
        // The leftovers are plain text and not SQLite files, so any attempt to use or replace them
        // would show up in the comparisons below.
        writeFile(working(), "a working file left by a crash");
        writeFile(working() + "-wal", "its log");

        EXPECT_EQ(openError(), kUnsealPrefix + QString::fromUtf8(row.detail));

        EXPECT_EQ(readFile(sealed()), bad);
        EXPECT_EQ(readFile(working()), QByteArray("a working file left by a crash"));
        EXPECT_EQ(readFile(working() + "-wal"), QByteArray("its log"));
        // The exact list also rules out an extra file, such as a half-restored copy under another
        // name.
        EXPECT_EQ(folderEntries(dir()), (QStringList{QStringLiteral("virel.db"), QStringLiteral("virel.db-wal"),
                                                     QStringLiteral("virel.db.sealed")}));
    }
    // The intact file still opens, over the leftovers.
    writeFile(sealed(), good);
    auto db = open();
    // The leftover working file holds no database, so this row can only come from the restored
    // copy.
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM folders"), 1);
    await(db->dispose());
}

TEST_F(DatabaseOpenTest, AMissingKeyWithASealedFileFailsWithoutWritingANewKey) {
    {
        auto db = open();
        await(db->dispose());
    }
    const QByteArray before = readFile(sealed());
    keys->value.reset();  // what a locked keyring answers through libsecret
    // Writes made while the vault was first set up must not count.
    keys->writes = 0;
    EXPECT_EQ(openError(), kUnsealPrefix + "Bad state: 找不到设备密钥（钥匙环可能已锁定），密封库存在，未创建新密钥");
    // A new key could not decrypt the existing file, and storing it could replace the only one
    // that can.
    EXPECT_EQ(keys->writes, 0);
    EXPECT_EQ(readFile(sealed()), before);
    EXPECT_EQ(folderEntries(dir()), QStringList{QStringLiteral("virel.db.sealed")});
}

TEST_F(DatabaseOpenTest, AnUnreadableKeyringFailsTheOpenAndCreatesNothing) {
    // No sealed file exists here, yet a failed read must not be taken for an absent key, which
    // would lead to a new one.
    keys->mode = MemoryKeyStore::Mode::readFails;
    EXPECT_EQ(openError(), kUnsealPrefix + "Bad state: 无法读取设备密钥: keyring is locked");
    EXPECT_EQ(keys->writes, 0);
    EXPECT_TRUE(folderEntries(dir()).isEmpty());
}

// The index is filled in ascending order and then redeclared as descending, so its stored entries
// contradict its definition and integrity_check reports rows as missing. The table data stays
// intact. Version 2 means that no migration is due.
const char* kCorruptIndex = R"sql(
CREATE TABLE schema_version (version INTEGER NOT NULL);
INSERT INTO schema_version VALUES (2);
CREATE TABLE t (a TEXT);
CREATE INDEX ti ON t(a);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) INSERT INTO t SELECT 'v' || i FROM n;
PRAGMA writable_schema = ON;
UPDATE sqlite_schema SET sql = 'CREATE INDEX ti ON t(a DESC)' WHERE name = 'ti';
)sql";

TEST_F(DatabaseOpenTest, AnIntegrityFailureShowsOnlyTheFirstProblem) {
    makeWorkingFile(kCorruptIndex);
    // Proves that the check reports more than one problem, so the single one in the message below
    // is a real cut.
    ASSERT_TRUE(sqliteCliQuery(working(), "PRAGMA integrity_check").contains("row 2 missing from index ti"));
    EXPECT_EQ(openError(), QStringLiteral("Bad state: 本地数据库完整性校验失败: row 1 missing from index ti"));
    // Without a sealed file the working file may be the only copy: it stays.
    EXPECT_TRUE(fileExists(working()));
}

// An open that fails after restoring the working copy destroys that plain copy; the sealed file stays.
TEST_F(DatabaseOpenTest, AFailedOpenAfterARestoreLeavesOnlyTheSealedFile) {
    struct Row {
        const char* name;
        QString script;
        QString error;
    };
    // The first script fails the integrity check. The second passes it but lacks the column
    // last_connected_at, which the migration from version 1 reads.
    const Row rows[] = {
        {"integrity", QString::fromUtf8(kCorruptIndex),
         QStringLiteral("Bad state: 本地数据库完整性校验失败: row 1 missing from index ti")},
        {"migration", v1Schema() + "DROP TABLE sessions_meta; CREATE TABLE sessions_meta (id TEXT, asset_id TEXT);\n",
         QStringLiteral("SqliteException(1): no such column: last_connected_at")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QDir(dir()).removeRecursively();
        makeWorkingFile(row.script);
        sealWorkingFile();
        const QByteArray sealedBefore = readFile(sealed());
        // The error comes without the unseal prefix, because decryption succeeded and the failure
        // lies in the restored database.
        EXPECT_EQ(openError(), row.error);
        EXPECT_EQ(folderEntries(dir()), QStringList{QStringLiteral("virel.db.sealed")});
        EXPECT_EQ(readFile(sealed()), sealedBefore);
    }
}

}  // namespace
}  // namespace virel::test
