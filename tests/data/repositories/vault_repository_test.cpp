/*
 * Checks that the vault metadata is kept as a single row that a later save replaces, and that a
 * row with damaged columns fails to load and is not returned in part. Records are built with real
 * encryption, so that the stored payloads have their proper form, and the damage is done by SQL
 * behind the repository's back.
 */
#include "app/data/repositories/sqlite_vault_repository.h"
#include "tests/data/repositories/support/repository_test.h"
#include "virel_crypto/src/aes_gcm.h"
#include "virel_crypto/src/secure_random.h"

namespace virel::test {
namespace {

// The key is random and not kept, so the payloads cannot be decrypted again; the tests compare
// only their stored form. Two calls give different records, which lets a test tell which one was
// loaded.
VaultMetaRecord record(const std::string& text) {
    crypto::AesGcmBox box;
    const crypto::Bytes key = crypto::randomBytes(32);
    VaultMetaRecord r;
    r.kdfParamsJson = QString::fromStdString(R"({"alg":"argon2id","m":65536,"t":3,"p":4,"salt":"c2FsdA=="})");
    r.wrappedDataKey = box.encrypt(key, crypto::asBytes(text));
    r.verifier = box.encrypt(key, crypto::asBytes("virel-ok"));
    r.schemaVersion = 2;
    return r;
}

using VaultRepositoryTest = RepositoryTest<SqliteVaultRepository>;

TEST_F(VaultRepositoryTest, TheSingleRowIsSavedLoadedAndReplaced) {
    EXPECT_FALSE(await(repo->exists()));
    EXPECT_EQ(await(repo->loadMeta()), std::nullopt);

    await(repo->saveMeta(record("first")));
    const VaultMetaRecord second = record("second");
    await(repo->saveMeta(second));

    EXPECT_TRUE(await(repo->exists()));
    EXPECT_EQ(await(repo->loadMeta()), second);
    // Read past the repository, to show that the second save left one row with id 1 and that the
    // column holds the payload's encoded text.
    const auto rows = await(db->select("SELECT * FROM vault_meta"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("id").toLongLong(), 1);
    EXPECT_EQ(rows[0].value("wrapped_data_key").toString().toStdString(), second.wrappedDataKey.encode());
}

TEST_F(VaultRepositoryTest, ADamagedRowFailsToLoad) {
    const char* damage[] = {
        "UPDATE vault_meta SET schema_version = 'two'",
        "UPDATE vault_meta SET kdf_params_json = x'7b7d'",  // a blob, not text
        "UPDATE vault_meta SET verifier = 'not base64 !'",
        "UPDATE vault_meta SET wrapped_data_key = 'e30='",  // {} is no payload
    };
    for (const char* sql : damage) {
        SCOPED_TRACE(sql);
        // Saving anew on each turn overwrites the damage of the turn before, so each statement is
        // tested on an otherwise good row.
        await(repo->saveMeta(record("k")));
        await(db->execute(sql));
        EXPECT_ANY_THROW(await(repo->loadMeta()));
    }
}

}  // namespace
}  // namespace virel::test
