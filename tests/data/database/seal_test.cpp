/*
 * Runs the sealing of the database's working file, its restoring, the key behind both and the
 * overwriting delete on real files in a temporary folder. The fixture's seal shares its in-memory
 * key store with the test, so a test can read or swap the stored key text between two calls. A
 * seal test writes a working file, derives the key, seals, then prepares a working copy again and
 * compares bytes, folder entries and permissions. The folder starts out missing, so a test that
 * writes files itself creates it first. The delete tests look at old blocks through a second hard
 * link.
 */
#include "app/data/database/db_file_seal.h"
#include "app/data/database/db_key_store.h"
#include "app/data/database/db_seal_format.h"
#include "app/data/database/private_files.h"
#include "tests/data/database/support/db_test_support.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace virel::test {
namespace {

// Repeats a 17-byte marker and cuts it to length: 5000 bytes take 295 rounds (5015 bytes), then
// lose 15. The repeated text makes plaintext easy to find in a file that should hold none.
QByteArray pattern(qsizetype size) {
    QByteArray b;
    b.reserve(size);
    while (b.size() < size) b.append("PLAIN-VAULT-PAGE;");
    b.truncate(size);
    return b;
}

crypto::SecretBuffer keyFor(DbFileSeal& seal) { return await(seal.secretKey()); }

class SealTest : public DatabaseTest {
  protected:
    // The base fixture is built before this member, so dir() and keys are ready here. dir() is
    // only a path at this point.
    DbFileSeal seal{dir(), keys, std::chrono::milliseconds(2000)};
};

TEST_F(SealTest, NeitherFileGivesAnEmptyPrivateWorkingFileAndANewKey) {
    // No mkpath before this call: the 0700 folder checked below has to come from
    // prepareWorkingCopy itself.
    const auto prepared = await(seal.prepareWorkingCopy());
    EXPECT_EQ(prepared.origin, DbFileSeal::Origin::created);
    EXPECT_EQ(readFile(working()), QByteArray());
    EXPECT_EQ(permissions(working()), kMode0600);
    EXPECT_EQ(permissions(dir()), kMode0700);
    EXPECT_FALSE(fileExists(sealed()));

    ASSERT_TRUE(keys->value.has_value());
    EXPECT_EQ(keys->lastEntry, QStringLiteral("vl.db.cipher.v1"));
    // The length of 32 bytes in padded Base64: ten groups of three give 40 characters, the last
    // two bytes give three more and one "=". The pattern below asks for the URL-safe alphabet.
    EXPECT_EQ(keys->value->size(), 44);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}=$")).match(*keys->value).hasMatch());
    EXPECT_EQ(keys->writes, 1);
    // Not the stored text but its SHA-256 digest, hence 32 bytes and not 44.
    EXPECT_EQ(prepared.key->size(), 32u);
}

TEST_F(SealTest, OnlyAWorkingFileIsUsedUnchangedAndMadePrivate) {
    QDir().mkpath(dir());
    writeFile(working(), pattern(5000));
    ::chmod(QFile::encodeName(working()).constData(), 0644);
    const auto prepared = await(seal.prepareWorkingCopy());
    // Without a sealed file the working file is the only copy of the data, so it is kept as it
    // stands and only its mode is narrowed from 0644.
    EXPECT_EQ(prepared.origin, DbFileSeal::Origin::existing);
    EXPECT_EQ(readFile(working()), pattern(5000));
    EXPECT_EQ(permissions(working()), kMode0600);
}

TEST_F(SealTest, SealThenRestoreGivesTheSameBytesAndTheSealedFileWinsOverLeftovers) {
    QDir().mkpath(dir());
    // 3,145,745 bytes, one more than a multiple of the 16-byte AES block, so the end of the file
    // is a partial block.
    const QByteArray plain = pattern(3 * 1024 * 1024 + 17);
    writeFile(working(), plain);
    writeFile(working() + "-wal", "stale log");
    const crypto::SecretBuffer key = keyFor(seal);
    seal.sealWorkingCopy(key);

    // Once sealed, neither the plaintext file, its log nor the temp file may remain.
    EXPECT_EQ(folderEntries(dir()), QStringList{QStringLiteral("virel.db.sealed")});
    EXPECT_EQ(permissions(sealed()), kMode0600);
    const QByteArray first = readFile(sealed());
    // GCM keeps the length of the plaintext. The 34 extra bytes are the five-byte marker, the byte
    // at offset 5, twelve bytes of nonce from offset 6, and 16 more, the length of a full GCM tag.
    ASSERT_EQ(first.size(), plain.size() + 34);
    EXPECT_EQ(first.left(5), QByteArray("VLDB1"));
    EXPECT_EQ(first.at(5), char(1));
    EXPECT_FALSE(first.contains("PLAIN-VAULT-PAGE"));

    // A crash left a newer working file with side files: the sealed file wins and they all go.
    writeFile(working(), "crashed run's copy");
    for (const char* side : {"-wal", "-shm", "-journal"}) writeFile(working() + side, "side");
    const auto prepared = await(seal.prepareWorkingCopy());
    EXPECT_EQ(prepared.origin, DbFileSeal::Origin::restored);
    EXPECT_EQ(readFile(working()), plain);
    EXPECT_EQ(permissions(working()), kMode0600);
    // Restoring leaves the sealed file in place, so a run that crashes afterwards still has it to
    // start from.
    EXPECT_EQ(folderEntries(dir()), (QStringList{QStringLiteral("virel.db"), QStringLiteral("virel.db.sealed")}));

    // Every seal draws a fresh nonce.
    seal.sealWorkingCopy(key);
    // Key and plaintext are the same as in the first seal, so only a new nonce can make these
    // twelve bytes differ. GCM loses its protection when a nonce repeats under one key.
    EXPECT_NE(readFile(sealed()).mid(6, 12), first.mid(6, 12));
}

// The reader refuses sealed files shorter than 36 bytes, two more than the fixed parts: a working file of
// fewer than two bytes would seal into a file that never opens again, while the sealed file wins at every
// start. Such a seal is refused and the old sealed file stays.
TEST_F(SealTest, AWorkingFileTooShortToOpenAgainIsNeverSealed) {
    QDir().mkpath(dir());
    const crypto::SecretBuffer key = keyFor(seal);
    writeFile(sealed(), "the sealed file before");
    // Sizes 0 and 1 would seal into 34 and 35 bytes, both below the limit of 36.
    for (const QByteArray& tiny : {QByteArray(), QByteArray("x")}) {
        writeFile(working(), tiny);
        EXPECT_THROW(seal.sealWorkingCopy(key), StateError) << tiny.size();
        // The refusal has to come before the sealed file is replaced; the second round also relies
        // on the first having left it alone.
        EXPECT_EQ(readFile(sealed()), QByteArray("the sealed file before"));
    }
    writeFile(working(), "xy");
    seal.sealWorkingCopy(key);
    // Two bytes plus the 34 fixed ones: the smallest sealed file that can be read back.
    EXPECT_EQ(readFile(sealed()).size(), 36);
    const auto prepared = await(seal.prepareWorkingCopy());
    EXPECT_EQ(prepared.origin, DbFileSeal::Origin::restored);
    EXPECT_EQ(readFile(working()), QByteArray("xy"));
}

TEST_F(SealTest, ASealWithoutWorkingFileLeavesTheSealedFileAlone) {
    QDir().mkpath(dir());
    // A key is stored beforehand because a missing entry beside a sealed file is an error, not a
    // reason to create one. 44 characters pass the minimum of 32.
    keys->value = QString(44, QLatin1Char('k'));
    writeFile(sealed(), "whatever was sealed before");
    seal.sealWorkingCopy(keyFor(seal));
    // The overload that fetches the key itself must also do nothing when there is no working file.
    await(seal.sealWorkingCopy());
    EXPECT_EQ(readFile(sealed()), QByteArray("whatever was sealed before"));
}

TEST_F(SealTest, AStaleTempFileFromACrashedSealIsReplacedAndNeverRead) {
    QDir().mkpath(dir());
    writeFile(working(), pattern(4096));
    const crypto::SecretBuffer key = keyFor(seal);
    writeFile(seal.tempFile(), "half a seal");
    seal.sealWorkingCopy(key);
    EXPECT_FALSE(fileExists(seal.tempFile()));
    // By now the working file is gone and the folder holds a good sealed file beside a broken temp
    // file; the restored bytes must come from the former.
    writeFile(seal.tempFile(), "half of another seal");
    await(seal.prepareWorkingCopy());
    EXPECT_EQ(readFile(working()), pattern(4096));
}

TEST_F(SealTest, RestoreUnderAnotherKeyFailsAndChangesNothing) {
    QDir().mkpath(dir());
    writeFile(working(), pattern(4096));
    seal.sealWorkingCopy(keyFor(seal));
    const QByteArray sealedBefore = readFile(sealed());
    // Another key text gives another digest, so the tag no longer matches. This works only because
    // the seal asks the store again instead of keeping the key it used for sealing.
    keys->value = QString(44, QLatin1Char('x'));
    try {
        await(seal.prepareWorkingCopy());
        FAIL() << "restored under a foreign key";
    } catch (const std::exception& e) {
        EXPECT_EQ(errorText(e), QStringLiteral("AES-GCM authentication failed"));
    }
    EXPECT_EQ(readFile(sealed()), sealedBefore);
    // Neither a partly restored working file nor a temp file may stay behind after the failed
    // restore.
    EXPECT_EQ(folderEntries(dir()), QStringList{QStringLiteral("virel.db.sealed")});
}

// The key store: a new key only when the storage answered "no such entry" (or holds a short value) and no
// sealed file depends on the old one; every failure to read fails without writing.
TEST_F(SealTest, KeyStoreCreatesKeysOnlyWhenNothingCanBeLost) {
    struct Row {
        const char* name;
        std::optional<QString> stored;
        MemoryKeyStore::Mode mode;
        bool mayCreate;
        const char* error;  // nullptr: succeeds
        // Counts attempts, not successes: MemoryKeyStore::write raises its counter before it
        // throws, so the refused write is true here.
        bool writes;
    };
    const QString good(44, QLatin1Char('k'));
    const Row rows[] = {
        {"stored key is returned", good, MemoryKeyStore::Mode::normal, false, nullptr, false},
        {"missing entry, nothing sealed", std::nullopt, MemoryKeyStore::Mode::normal, true, nullptr, true},
        {"31 characters, nothing sealed", QString(31, QLatin1Char('s')), MemoryKeyStore::Mode::normal, true, nullptr,
         true},
        {"missing entry, sealed file present", std::nullopt, MemoryKeyStore::Mode::normal, false,
         "Bad state: 找不到设备密钥（钥匙环可能已锁定），密封库存在，未创建新密钥", false},
        {"31 characters, sealed file present", QString(31, QLatin1Char('s')), MemoryKeyStore::Mode::normal, false,
         "Bad state: 设备密钥无效（少于 32 个字符），密封库存在，未写入新密钥", false},
        {"locked or unreachable keyring", good, MemoryKeyStore::Mode::readFails, true,
         "Bad state: 无法读取设备密钥: keyring is locked", false},
        {"keyring never answers", good, MemoryKeyStore::Mode::readHangs, true,
         "Bad state: 读取设备密钥超时（0.2 秒），钥匙环没有应答", false},
        {"write refused", std::nullopt, MemoryKeyStore::Mode::writeFails, true, "Bad state: 无法保存设备密钥: denied",
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto store = std::make_shared<MemoryKeyStore>();
        store->value = row.stored;
        store->mode = row.mode;
        // These 200 ms are the 0.2 seconds named in the timeout message, and the time the row that
        // never gets an answer takes.
        DbKeyStore keyStore(store, std::chrono::milliseconds(200));
        QString error;
        QByteArray key;
        try {
            const crypto::SecretBuffer text = await(keyStore.getOrCreate(row.mayCreate));
            key = QByteArray(reinterpret_cast<const char*>(text.data()), static_cast<qsizetype>(text.size()));
        } catch (const std::exception& e) {
            error = errorText(e);
        }
        EXPECT_EQ(error, row.error ? QString::fromUtf8(row.error) : QString());
        EXPECT_EQ(store->writes, row.writes ? 1 : 0);
        // A new key must be returned exactly as stored, or the next start would derive a different
        // one. A found key comes back unchanged, and a failure before any write leaves the stored
        // value as it was, even a short one.
        if (!row.error && row.writes) {
            EXPECT_EQ(key.size(), 44);
            EXPECT_EQ(store->value, QString::fromLatin1(key));
        } else if (!row.error) {
            EXPECT_EQ(QString::fromLatin1(key), *row.stored);
        } else if (!row.writes) {
            EXPECT_EQ(store->value, row.stored);
        }
    }
}

TEST_F(SealTest, SealKeyIsTheDigestOfTheFixedLabelAndTheKeyText) {
    keys->value = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFG=");
    const crypto::SecretBuffer key = keyFor(seal);
    // Label and text are hashed as one run of bytes. A change to either, or to the encoding, gives
    // a different key, and files sealed earlier would fail authentication.
    const QByteArray expected =
        QCryptographicHash::hash(QByteArray("virel.db.seal|") + keys->value->toUtf8(), QCryptographicHash::Sha256);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(key.data()), 32), expected);
}

class SecureDeleteTest : public DatabaseTest {};

// A second hard link shows what happened to the blocks of the deleted name.
TEST_F(SecureDeleteTest, OverwritesInPlaceWithoutTruncatingThenUnlinks) {
    QDir().mkpath(dir());
    // One byte, one page-sized file, and a file one chunk and 4097 bytes long, so that overwriting
    // has to go on past the first chunk and end in a partial one.
    for (const qsizetype size : {qsizetype(1), qsizetype(4096), qsizetype(privatefiles::kOverwriteChunk + 4097)}) {
        SCOPED_TRACE(size);
        const QString file = dir() + "/victim";
        const QString witness = dir() + "/witness";
        const QByteArray plain = pattern(size);
        writeFile(file, plain);
        ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(witness).constData()), 0);
        struct stat before {};
        ::stat(QFile::encodeName(witness).constData(), &before);

        EXPECT_TRUE(privatefiles::secureDelete(file));

        EXPECT_FALSE(fileExists(file));
        struct stat after {};
        ::stat(QFile::encodeName(witness).constData(), &after);
        EXPECT_EQ(after.st_ino, before.st_ino);
        const QByteArray left = readFile(witness);
        // Truncating first would release the old blocks without overwriting them; the witness
        // would then be shorter.
        ASSERT_EQ(left.size(), size);
        qsizetype same = 0;
        for (qsizetype i = 0; i < size; ++i) same += left[i] == plain[i];
        // Random bytes equal the old ones about once in 256: some 16 of 4096, against a limit of
        // 4096 / 50 + 1 = 82. For a single byte the limit is 1, so a chance match passes.
        EXPECT_LE(same, size / 50 + 1);
        // link() fails when the new name exists, so the next size needs this name free.
        QFile::remove(witness);
    }
}

TEST_F(SecureDeleteTest, EmptyMissingAndLinkedFiles) {
    QDir().mkpath(dir());
    const QString empty = dir() + "/empty";
    writeFile(empty, {});
    EXPECT_TRUE(privatefiles::secureDelete(empty));
    EXPECT_FALSE(fileExists(empty));

    // A file that is already gone counts as deleted, so callers need not check first.
    EXPECT_TRUE(privatefiles::secureDelete(dir() + "/never-was"));

    // A symbolic link goes; what it points to is not written through it.
    const QString target = tmp.path() + "/elsewhere";
    writeFile(target, "not ours");
    const QString link = dir() + "/link";
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    privatefiles::secureDelete(link);
    // fileExists would follow the link to its target; isSymLink looks at the name itself.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(target), QByteArray("not ours"));
}

TEST_F(SecureDeleteTest, SideFilesOfACrashedRunAreOverwrittenToo) {
    QDir().mkpath(dir());
    for (const char* side : {"-wal", "-shm", "-journal"}) {
        writeFile(working() + side, pattern(10000));
        ::link(QFile::encodeName(working() + side).constData(),
               QFile::encodeName(dir() + "/witness" + side).constData());
    }
    // Takes the path of the working file, not of a side file, and adds the three suffixes itself.
    DbFileSeal::deleteSidecars(working());
    for (const char* side : {"-wal", "-shm", "-journal"}) {
        EXPECT_FALSE(fileExists(working() + side)) << side;
        const QByteArray left = readFile(dir() + "/witness" + side);
        EXPECT_EQ(left.size(), 10000) << side;
        EXPECT_FALSE(left.contains("PLAIN-VAULT-PAGE")) << side;
    }
}

}  // namespace
}  // namespace virel::test
