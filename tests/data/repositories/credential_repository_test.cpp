/*
 * Exercises the credential repository, which also stores SSH host keys, on a freshly opened
 * database. The fixture puts an asset repository over the same database, so that a test can delete
 * a credential through one and see the effect on assets through the other. The tests settle which
 * fields an upsert overwrites and which it keeps, how lookups and lists treat host and port, and
 * how replacing a host key differs from upserting it.
 */
#include "app/data/database/sqlite_error.h"
#include "app/data/repositories/sqlite_asset_repository.h"
#include "app/data/repositories/sqlite_credential_repository.h"
#include "tests/data/repositories/support/repository_test.h"

#include <sqlite3.h>

namespace virel::test {
namespace {

// The same arguments give equal credentials, creation time included, so the tests call this again
// to get the value they expect back.
Credential credential(const QString& id, const QString& name) {
    Credential c;
    c.id = id;
    c.name = name;
    c.kind = CredentialKind::privateKey;
    c.ciphertext = "cipher-" + id;
    c.passphraseCiphertext = "pass-" + id;
    c.createdAt = Timestamp::parse(u"2024-01-01T00:00:00.000Z");
    return c;
}

// The fixed first sighting takes the place of the one set by seen, so that a test can tell a kept
// time from a new one.
SshHostKey hostKey(const QString& host, int port, const QString& fingerprint) {
    SshHostKey k = SshHostKey::seen(host, port, fingerprint, QStringLiteral("ssh-ed25519"));
    k.firstSeen = Timestamp::parse(u"2024-01-01T00:00:00.000Z");
    return k;
}

class CredentialRepositoryTest : public RepositoryTest<SqliteCredentialRepository> {
  protected:
    void SetUp() override {
        RepositoryTest::SetUp();
        assets = std::make_unique<SqliteAssetRepository>(db);
    }
    // The asset repository shares the database, so it is released before the base class disposes
    // of it.
    void TearDown() override {
        assets.reset();
        RepositoryTest::TearDown();
    }

    std::unique_ptr<SqliteAssetRepository> assets;
};

TEST_F(CredentialRepositoryTest, ListGetAndUpsertKeepTheCreationTime) {
    // Stored in reverse, so that finding "alpha" first shows that the list does not follow the
    // order of insertion.
    await(repo->upsert(credential("2", "zulu")));
    await(repo->upsert(credential("1", "alpha")));
    const auto all = await(repo->list());
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].name, QStringLiteral("alpha"));
    EXPECT_EQ(all[1], credential("2", "zulu"));

    Credential changed = credential("1", "alpha");
    changed.kind = CredentialKind::password;
    changed.ciphertext = "new cipher";
    // An emptied optional must overwrite the stored passphrase with null; it does not mean "leave
    // as it is".
    changed.passphraseCiphertext.reset();
    // A different creation time is offered on purpose: the check below expects the one from the
    // first upsert.
    changed.createdAt = Timestamp::parse(u"2031-01-01T00:00:00.000Z");
    await(repo->upsert(changed));
    const auto got = await(repo->get("1"));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->kind, CredentialKind::password);
    EXPECT_EQ(got->ciphertext, QStringLiteral("new cipher"));
    EXPECT_EQ(got->passphraseCiphertext, std::nullopt);
    EXPECT_EQ(got->createdAt, credential("1", "alpha").createdAt);
    EXPECT_EQ(await(repo->get("missing")), std::nullopt);
}

TEST_F(CredentialRepositoryTest, DeletingACredentialClearsItFromEveryAssetThatUsedIt) {
    await(repo->upsert(credential("c1", "shared")));
    await(repo->upsert(credential("c2", "other")));
    for (int i = 0; i < 4; ++i) {
        Asset a;
        a.id = QStringLiteral("a%1").arg(i);
        a.name = a.id;
        a.host = "h";
        // a0, a1 and a2 use c1 and a3 uses c2, so the delete must clear three assets and leave the
        // fourth alone. The checks below index the list in this order.
        a.credentialId = i < 3 ? "c1" : "c2";
        await(assets->upsertAsset(a));
    }
    await(repo->deleteCredential("c1"));
    EXPECT_EQ(await(repo->get("c1")), std::nullopt);
    const auto all = await(assets->listAssets());
    ASSERT_EQ(all.size(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(all[i].credentialId, std::nullopt) << i;
        // The host is checked as well, to show that the asset lost its credential and nothing
        // else.
        EXPECT_EQ(all[i].host, QStringLiteral("h")) << i;
    }
    EXPECT_EQ(all[3].credentialId, QStringLiteral("c2"));
}

TEST_F(CredentialRepositoryTest, HostKeysAreFoundByExactHostAndPortAndKeepTheirFirstSighting) {
    await(repo->upsertHostKey(hostKey("server01", 22, "SHA256:old")));
    // The host is matched with regard to letter case, and the port is part of the key: neither
    // "Server01" nor port 2222 finds the stored row.
    EXPECT_EQ(await(repo->findHostKey("Server01", 22)), std::nullopt);
    EXPECT_EQ(await(repo->findHostKey("server01", 2222)), std::nullopt);

    SshHostKey replaced = hostKey("server01", 22, "SHA256:new");
    // The upsert finds its row by host and port, so this id is not taken over: the row keeps
    // "server01:22" and its first sighting, while fingerprint and algorithm are replaced.
    replaced.id = "another id";
    replaced.algorithm = "rsa-sha2-512";
    replaced.firstSeen = Timestamp::parse(u"2030-01-01T00:00:00.000Z");
    await(repo->upsertHostKey(replaced));
    const auto found = await(repo->findHostKey("server01", 22));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->fingerprint, QStringLiteral("SHA256:new"));
    EXPECT_EQ(found->algorithm, QStringLiteral("rsa-sha2-512"));
    EXPECT_EQ(found->id, QStringLiteral("server01:22"));
    EXPECT_EQ(found->firstSeen, hostKey("server01", 22, "").firstSeen);

    // An id that belongs to another host and port is a conflict on the primary key.
    SshHostKey clash = hostKey("server02", 22, "SHA256:x");
    clash.id = "server01:22";
    // Caught by hand because the error code matters, not just the type. FAIL reports the case
    // where the upsert goes through without an error.
    try {
        await(repo->upsertHostKey(clash));
        FAIL();
    } catch (const SqliteError& e) {
        EXPECT_EQ(e.code(), SQLITE_CONSTRAINT_PRIMARYKEY);
    }

    await(repo->deleteHostKey("server01", 22));
    EXPECT_EQ(await(repo->findHostKey("server01", 22)), std::nullopt);
}

TEST_F(CredentialRepositoryTest, HostKeysAreListedByHostThenPortInNumberOrder) {
    EXPECT_TRUE(await(repo->listHostKeys()).isEmpty());
    // Stored out of order. As text, "10022" would come before "22" and "2222"; as numbers the
    // ports of a.example must come out as 22, 2222, 10022.
    for (const auto& [host, port] : std::initializer_list<std::pair<const char*, int>>{
             {"b.example", 22}, {"a.example", 10022}, {"a.example", 2222}, {"a.example", 22}}) {
        await(repo->upsertHostKey(hostKey(host, port, QStringLiteral("SHA256:%1-%2").arg(host).arg(port))));
    }
    QStringList order;
    for (const SshHostKey& key : await(repo->listHostKeys())) {
        order << key.host + QLatin1Char(':') + QString::number(key.port);
        EXPECT_EQ(key.fingerprint, QStringLiteral("SHA256:%1-%2").arg(key.host).arg(key.port));
    }
    EXPECT_EQ(order, QStringList({"a.example:22", "a.example:2222", "a.example:10022", "b.example:22"}));
}

TEST_F(CredentialRepositoryTest, AReplacedHostKeyIsANewRowAndAFailedReplaceKeepsTheOldOne) {
    await(repo->upsertHostKey(hostKey("server01", 22, "SHA256:old")));
    await(repo->upsertHostKey(hostKey("server02", 22, "SHA256:other")));

    // Built with seen directly, not with hostKey, so the time that seen sets stays in place. An
    // upsert would keep the old id and first sighting; replaceHostKey must store the new ones.
    SshHostKey successor = SshHostKey::seen("server01", 22, "SHA256:new", "rsa-sha2-512");
    successor.id = "server01:22 (new)";
    await(repo->replaceHostKey(successor));
    const auto found = await(repo->findHostKey("server01", 22));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->id, QStringLiteral("server01:22 (new)"));
    EXPECT_EQ(found->fingerprint, QStringLiteral("SHA256:new"));
    EXPECT_EQ(found->algorithm, QStringLiteral("rsa-sha2-512"));
    EXPECT_NE(found->firstSeen, hostKey("server01", 22, "").firstSeen);  // stamped now, not kept

    // The new row cannot be written (its id is another host's): the delete is undone with it.
    SshHostKey clash = SshHostKey::seen("server01", 22, "SHA256:third", "ssh-ed25519");
    clash.id = "server02:22";
    EXPECT_THROW(await(repo->replaceHostKey(clash)), SqliteError);
    const auto kept = await(repo->findHostKey("server01", 22));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->fingerprint, QStringLiteral("SHA256:new"));
    // The row whose id was claimed must be untouched too: the failed insert may not overwrite it.
    EXPECT_EQ(await(repo->findHostKey("server02", 22))->fingerprint, QStringLiteral("SHA256:other"));
}

}  // namespace
}  // namespace virel::test
