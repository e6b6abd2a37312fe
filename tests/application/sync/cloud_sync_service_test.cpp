// The sync service against the loopback sync peer: the answers it takes and refuses, the upload body, and two
// real vaults trading their contents through the peer.

#include "app/application/sync/cloud_sync_service.h"

#include "app/application/vault/vault_crypto_jobs.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/http/secure_http_client.h"
#include "tests/application/backup/backup_test_vault.h"
#include "tests/application/sync/sync_peer.h"
#include "tests/support/temp_app_support.h"

#include <QDir>
#include <QFile>
#include <QNetworkRequest>
#include <QUuid>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// QDir::tempPath() follows TMPDIR on each call, so the result depends on whether SetUp has already
// redirected it or TearDown has put it back.
QStringList syncTempFiles() { return QDir(QDir::tempPath()).entryList({QStringLiteral("virel_sync_*")}, QDir::Files); }

// Gives each test a vault, a temporary folder and a bearer token of its own. Since the peer keeps
// one vault per token, revisions start afresh in every test. The services made along the way
// belong to the fixture, and every test also ends with the check that no sync file was left
// behind.
class CloudSyncServiceTest : public AppSupportTest {
  protected:
    void SetUp() override {
        requireKeyring();
        ASSERT_FALSE(syncPeerUrl().isEmpty()) << "needs the sync peer that scripts/test starts";
        // A fatal failure inside a called helper only returns from that helper, so SetUp has to
        // ask for it before it goes on.
        if (HasFatalFailure()) return;
        // The temporary files are looked for in a folder of this test's own: the shared one also holds those of
        // other tests running at the same time.
        const QString temp = support.root() + QStringLiteral("/tmp");
        ASSERT_TRUE(QDir().mkpath(temp));
        // Presence is kept apart from the value because an unset variable and an empty one both
        // read as empty bytes.
        hadTemp = qEnvironmentVariableIsSet("TMPDIR");
        savedTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp));
        a = std::make_unique<TestVault>(support.root() + QStringLiteral("/a"), kRight);
        // Taken last, so that whatever the setup itself leaves behind counts as part of the
        // starting state.
        tempBefore = syncTempFiles();
    }
    void TearDown() override {
        // Has to run before TMPDIR is restored; afterwards the listing would look at the shared
        // folder and not at this test's own.
        EXPECT_EQ(syncTempFiles(), tempBefore);
        // The services were built on the vault's database, so they go before the vault does.
        services.clear();
        a.reset();
        if (hadTemp) {
            qputenv("TMPDIR", savedTemp);
        } else {
            qunsetenv("TMPDIR");
        }
    }

    bool hadTemp = false;
    QByteArray savedTemp;

    // Returned by value, so a test can change the address or the token of its copy without
    // touching later calls.
    CloudAccount account() const { return CloudAccount{syncPeerUrl(), peer.token}; }

    // The reference stays valid until TearDown: the vector holds pointers, so its growth moves
    // those and not the services. Tests rely on this when they keep one service in use while
    // making a second and third.
    CloudSyncService& service(TestVault& vault, SecureHttpConfig config = syncPeerConfig(),
                              HttpLimits limits = CloudSyncService::defaultLimits()) {
        services.push_back(std::make_unique<CloudSyncService>(vault.db,
                                                              std::make_shared<SqliteVaultRepository>(vault.db),
                                                              std::make_unique<SecureHttpClient>(config), limits));
        return *services.back();
    }

    // Turns a task's end into text, so that one comparison covers both the kind of error and its
    // message. The result of a successful task is dropped; tests that need it await the task
    // directly.
    template <typename T>
    QString outcome(QCoro::Task<T> task) {
        try {
            await(std::move(task));
        } catch (const std::exception& e) {
            return errorText(e);
        }
        return QStringLiteral("ok");
    }

    // The resolver the sync page gives: the pulled row opened with a master password.
    static SyncKeyResolver resolverFor(QString password) {
        // The password lives in the closure and not in the coroutine's frame, so the resolver must
        // outlive the task it returns. The record is a by-value parameter and is therefore kept in
        // the frame across the co_await.
        return [password](VaultMetaRecord record) -> QCoro::Task<BackupKey> {
            QFuture<SharedSecret> deriving = unlockVaultOnPool(
                password, crypto::KdfParams::fromJson(Json::parse(record.kdfParamsJson.toStdString())), record.verifier,
                record.wrappedDataKey);
            // Awaiting the future suspends this coroutine while the key is derived. A wrong
            // password comes out here as an exception, which applyPull() passes on to its caller.
            SharedSecret key = co_await deriving;
            co_return key;
        };
    }

    SyncPeerControl peer;
    std::unique_ptr<TestVault> a;
    // Declared after the vault, so even without TearDown the services would be destroyed first.
    std::vector<std::unique_ptr<CloudSyncService>> services;
    QStringList tempBefore;
};

TEST_F(CloudSyncServiceTest, AnswersAreTakenOnlyAs2xxOr409WithinTheirBounds) {
    CloudSyncService& sync = service(*a);
    // Only the growth of the listener's log is compared, so entries already in it do not matter.
    const int listenerBefore = static_cast<int>(peer.call(QStringLiteral("/control/listener")).size());

    struct Row {
        const char* name;
        Json script;
        bool viaPush;
        QString expected;  // ends in "..." for a start
    };
    // An error text in the body wins over the status, and an empty body falls back to
    // http_<status>. The "oops" row fails in the decoder although its status is 500, so the body
    // is read as JSON before the status is reported. 73400320 is 70 * 1024 * 1024; the two rows
    // differ in whether the size is announced, and both must hit the same limit.
    const Row rows[] = {
        {"500 with an error text", {{"status", 500}, {"body", R"({"error":"busy"})"}}, false, "Bad state: busy"},
        {"502 empty", {{"status", 502}, {"body", ""}}, false, "Bad state: http_502"},
        {"500 not JSON", {{"status", 500}, {"body", "oops"}}, false, "FormatException: ..."},
        {"an array", {{"status", 200}, {"body", "[1]"}}, false, "TypeError: sync answer is not a JSON object"},
        {"302 on a pull", {{"redirect", 302}}, false, "Bad state: http_302"},
        {"307 on a push", {{"redirect", 307}}, true, "Bad state: http_307"},
        {"201 on a push is stored", {{"status", 201}, {"body", R"({"revision":3})"}}, true, "ok"},
        {"70 MiB declared", {{"huge", 73400320}, {"declared", true}}, false, "Bad state: sync_response_too_large"},
        {"70 MiB undeclared", {{"huge", 73400320}, {"declared", false}}, false, "Bad state: sync_response_too_large"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A script covers just the next sync answer, so each row sets its own right before its
        // request.
        peer.scriptNext(row.script);
        const QString got =
            row.viaPush ? outcome(sync.push(a->key(), std::nullopt, account())) : outcome(sync.pull(account()));
        if (row.expected.endsWith(QStringLiteral("..."))) {
            // Only the part before the dots is compared, because the rest is the JSON parser's own
            // wording.
            EXPECT_TRUE(got.startsWith(row.expected.chopped(3))) << got.toStdString();
        } else {
            EXPECT_EQ(got, row.expected);
        }
    }
    // Neither redirect reached the listener it named.
    EXPECT_EQ(static_cast<int>(peer.call(QStringLiteral("/control/listener")).size()), listenerBefore);

    // A conflict is an answer: the map with its error, current as the server sent it.
    peer.scriptNext({{"status", 409}, {"body", R"({"current":{"revision":7,"note":"x"}})"}});
    // The push expects revision 3 while the answer names 7. This comes back as a value and not as
    // an exception, so callers must look for "error" in the result. Ordered JSON keeps insertion
    // order, so the dump also shows that "error" is appended after the server's own fields.
    const Json conflict = await(sync.push(a->key(), 3, account()));
    EXPECT_EQ(conflict.dump(), R"({"current":{"revision":7,"note":"x"},"error":"revision_conflict"})");
}

TEST_F(CloudSyncServiceTest, RefusesPlainHttpWrongPinsStallsAndUseAfterDispose) {
    CloudSyncService& sync = service(*a);
    CloudAccount plain = account();
    plain.baseUrl.replace(QStringLiteral("https://"), QStringLiteral("http://"));
    // Both directions check the scheme themselves, so each is tried.
    EXPECT_EQ(outcome(sync.pull(plain)), QStringLiteral("Bad state: insecure_sync_url"));
    EXPECT_EQ(outcome(sync.push(a->key(), std::nullopt, plain)), QStringLiteral("Bad state: insecure_sync_url"));
    // The log for this token is still empty, and the control calls that read it are not listed in
    // it.
    EXPECT_EQ(peer.requests().size(), 0u);

    // Only the pin set differs: the peer's certificate is still the trust anchor. The failure must
    // therefore come from the pin check and not from an unknown issuer.
    CloudSyncService& pinned = service(*a, syncPeerConfig({QString(64, QLatin1Char('0'))}));
    EXPECT_EQ(outcome(pinned.pull(account())), QStringLiteral("TLS error: certificate pin mismatch"));

    // Starts from the defaults so that only the two waiting times change, which keeps the stall
    // short. The expected text stops at "HTTP " and so does not depend on which of the two limits
    // ends the wait.
    HttpLimits shortened = CloudSyncService::defaultLimits();
    shortened.headTimeout = 300ms;
    shortened.idleTimeout = 300ms;
    CloudSyncService& impatient = service(*a, syncPeerConfig(), shortened);
    peer.scriptNext({{"stall", true}});
    EXPECT_TRUE(outcome(impatient.pull(account())).startsWith(QStringLiteral("Connection failed: HTTP ")));

    CloudAccount signedOut = account();
    signedOut.token.clear();
    // Without a token a pull is an error, whereas hasRemoteData() simply answers false. It gives
    // the same answer for a signed-in account that has not pushed yet.
    EXPECT_EQ(outcome(sync.pull(signedOut)), QStringLiteral("Bad state: 请先登录云端账号"));
    EXPECT_FALSE(await(sync.hasRemoteData(signedOut)));
    EXPECT_FALSE(await(sync.hasRemoteData(account())));

    // A second disposal must do no harm. From then on hasRemoteData() throws as well, so false
    // keeps its meaning of "nothing there".
    sync.dispose();
    sync.dispose();
    EXPECT_EQ(outcome(sync.pull(account())), QStringLiteral("Bad state: sync_disposed"));
    EXPECT_EQ(outcome(sync.hasRemoteData(account())), QStringLiteral("Bad state: sync_disposed"));
    EXPECT_EQ(outcome(sync.push(a->key(), std::nullopt, account())), QStringLiteral("Bad state: sync_disposed"));
    // An empty object would otherwise fail as incomplete_sync, so this result shows that disposal
    // is checked before the answer is looked at.
    EXPECT_EQ(outcome(sync.applyPull(true, Json::object(), resolverFor(kRight))),
              QStringLiteral("Bad state: sync_disposed"));
}

TEST_F(CloudSyncServiceTest, PushSendsTheBodyInItsOrderAndTheBearerToken) {
    CloudSyncService& sync = service(*a);
    // No expected revision is given for the first push. The second names the revision it builds
    // on, and the server counts from 1 to 2.
    const Json first = await(sync.push(a->key(), std::nullopt, account()));
    EXPECT_EQ(first.dump(), R"({"revision":1})");
    const Json second = await(sync.push(a->key(), 1, account()));
    EXPECT_EQ(second.dump(), R"({"revision":2})");

    // Read before the stale push below, which would add a third entry.
    const Json seen = peer.requests();
    ASSERT_EQ(seen.size(), 2u);
    for (const Json& request : seen) {
        EXPECT_EQ(request["method"], "PUT");
        EXPECT_EQ(request["headers"]["authorization"], ("Bearer " + peer.token).toStdString());
        EXPECT_EQ(request["headers"]["accept"], "application/json");
        EXPECT_EQ(request["headers"]["content-type"], "application/json");
    }
    // The exact key list also proves that expectedRevision is left out, not sent as null, when
    // none is given.
    const Json body = Json::parse(seen[0]["body"].get<std::string>());
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"vaultMetaJson", "tablesPayloadJson"}));
    // Both parts of the body are strings that hold JSON themselves, hence the second parse.
    const Json meta = Json::parse(body["vaultMetaJson"].get<std::string>());
    keys.clear();
    for (auto it = meta.begin(); it != meta.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"kdfParamsJson", "wrappedDataKey", "verifier", "schemaVersion"}));
    EXPECT_TRUE(QString::fromStdString(body["tablesPayloadJson"].get<std::string>())
                    .startsWith(QStringLiteral(R"({"magic":"VIRELBAK","version":1,"payload":)")));
    EXPECT_EQ(Json::parse(seen[1]["body"].get<std::string>())["expectedRevision"], 1);

    // A stale revision is refused by the server as a conflict naming its own.
    const Json stale = await(sync.push(a->key(), 1, account()));
    // The push still expects 1 while the server is at 2.
    EXPECT_EQ(stale.dump(), R"({"current":{"revision":2},"error":"revision_conflict"})");
}

TEST_F(CloudSyncServiceTest, AnotherVaultMergesReplacesOrRefusesAPull) {
    a->seed();
    CloudSyncService& fromA = service(*a);
    await(fromA.push(a->key(), std::nullopt, account()));
    const QStringList kEight{"folders",     "tags",        "assets",        "asset_tags",
                             "asset_links", "credentials", "ssh_host_keys", "sessions_meta"};
    const QStringList ciphers{QStringLiteral("ciphertext"), QStringLiteral("passphrase_ciphertext")};

    // The constant's name is meant from A's side: it is the real password of B, and the wrong one
    // for what A pushed.
    TestVault b(support.root() + QStringLiteral("/b"), kWrong);
    // This tag has the name of one of A's under another id, which forces the merge to join the
    // two. The credential is sealed with B's key and the asset refers to both, so the merge must
    // carry over a secret and a link.
    b.exec(QStringLiteral("INSERT INTO tags VALUES ('b-prod','prod','#123456')"));
    b.exec(QStringLiteral("INSERT INTO credentials VALUES ('bc','mine','password',?,NULL,'2026-03-01T00:00:00Z')"),
           {b.seal(QStringLiteral("b-secret"))});
    b.exec(
        QStringLiteral("INSERT INTO assets(id,name,type,created_at,updated_at,credential_id) VALUES "
                       "('ba','b-host','host','2026-03-01T00:00:00Z','2026-03-01T00:00:00Z','bc')"));
    b.exec(QStringLiteral("INSERT INTO asset_tags VALUES ('ba','b-prod')"));
    CloudSyncService& intoB = service(b);
    const QString before = b.dump();

    // A wrong password: nothing changes, B stays unlocked.
    const Json remote = await(intoB.pull(account()));
    EXPECT_EQ(remote["revision"], 1);
    EXPECT_EQ(outcome(intoB.applyPull(true, remote, resolverFor(QStringLiteral("Nope-horse-42")), b.key())),
              QStringLiteral("AES-GCM authentication failed"));
    EXPECT_EQ(b.dump(), before);
    EXPECT_TRUE(b.service->isUnlocked());

    // A merge with A's password: A's rows come in, B's own credential opens under A's key afterwards, and B's
    // asset keeps its tag (now under A's id for "prod").
    const SyncPullResult merged = await(intoB.applyPull(true, remote, resolverFor(kRight), b.key()));
    EXPECT_TRUE(merged.needsRelock);
    // A new unlock shows which password the stored vault accepts: B's old one is refused and A's
    // works.
    await(b.service->lock());
    EXPECT_THROW(await(b.service->unlock(kWrong)), AuthFailedException);
    await(b.service->unlock(kRight));
    EXPECT_EQ(b.open(await(b.db->select(QStringLiteral("SELECT ciphertext FROM credentials WHERE id = 'bc'")))
                         .first()
                         .value("ciphertext")
                         .toString()),
              QStringLiteral("b-secret"));
    EXPECT_EQ(b.open(await(b.db->select(QStringLiteral("SELECT ciphertext FROM credentials WHERE id = 'c1'")))
                         .first()
                         .value("ciphertext")
                         .toString()),
              QStringLiteral("s3cret-root"));
    // The link was stored as b-prod and now names t1, the id that A uses for the same tag name.
    EXPECT_EQ(await(b.db->select(QStringLiteral("SELECT tag_id FROM asset_tags WHERE asset_id = 'ba'")))
                  .first()
                  .value("tag_id"),
              QStringLiteral("t1"));

    // A replace: B's tables are A's.
    const SyncPullResult replaced = await(intoB.applyPull(false, remote, resolverFor(kRight), b.key()));
    EXPECT_TRUE(replaced.needsRelock);
    EXPECT_EQ(b.dump(kEight), a->dump(kEight));
    // The key data is compared too, since rows sealed under A's key are of use only together with
    // A's vault_meta.
    EXPECT_EQ(b.dump({QStringLiteral("vault_meta")}, {}), a->dump({QStringLiteral("vault_meta")}, {}));

    // An empty cloud changes nothing and asks for no key.
    bool asked = false;
    // Notes that it was called, so the test can prove that no key was asked for.
    const SyncKeyResolver never = [&asked](VaultMetaRecord) -> QCoro::Task<BackupKey> {
        asked = true;
        co_return BackupKey();
    };
    EXPECT_FALSE(await(intoB.applyPull(true, Json{{"empty", true}}, never)).needsRelock);
    EXPECT_FALSE(asked);
    // Only an explicit "empty" counts as an empty cloud; an object with neither that mark nor any
    // contents is an error.
    EXPECT_EQ(outcome(intoB.applyPull(true, Json::object(), never)), QStringLiteral("Bad state: incomplete_sync"));
}

}  // namespace
}  // namespace virel::test
