// The connection orchestrator against the servers of the test script, over a real vault.

#include "app/application/connect/connection_orchestrator.h"
#include "app/application/sessions/session_manager.h"
#include "app/application/vault/vault_service.h"
#include "app/core/errors/virel_exception.h"
#include "app/data/adapters/postgres/postgres_adapter.h"
#include "app/data/adapters/ssh/host_key_changed_exception.h"
#include "app/data/repositories/sqlite_credential_repository.h"
#include "tests/application/connect/stalling_proxy.h"
#include "tests/application/vault/vault_test_database.h"
#include "tests/application/vault/vault_test_service.h"
#include "tests/data/adapters/postgres/support/pg_test_env.h"
#include "tests/data/adapters/ssh/support/ssh_test_env.h"
#include "tests/support/coro.h"
#include "tests/support/log_history.h"

#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace virel::test {
namespace {

using namespace std::chrono_literals;
using SessionRef = ConnectionOrchestrator::SessionRef;

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The text of the error the task fails with, or a text saying it did not fail.
template <typename T>
QString failureOf(QCoro::Task<T> task) {
    try {
        await(std::move(task));
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return QStringLiteral("<no failure>");
}

class OrchestratorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        requireKeyring();
        ASSERT_TRUE(tmp.isValid());
        db = TestVaultDatabase(tmp.path()).open();
        vault = makeVaultService(db, now);
        await(vault->create(kRight));
        credentials = std::make_shared<SqliteCredentialRepository>(db);
        ssh = std::make_shared<SshSftpAdapter>(credentials);
    }
    void TearDown() override {
        sessions->dispose();
        if (db) await(db->dispose());
    }

    std::shared_ptr<ConnectionOrchestrator> makeOrchestrator(ConnectionOrchestratorOptions options = {}) {
        CredentialLookup lookup = [repository = credentials](QString id) { return repository->get(std::move(id)); };
        return std::make_shared<ConnectionOrchestrator>(
            vault, ssh, sessions, std::move(lookup), [this] { return allowInsecureDbTls; }, std::move(options));
    }
    QString storeCredential(const QString& secret, CredentialKind kind = CredentialKind::password,
                            std::optional<QString> passphrase = std::nullopt) {
        Credential c;
        c.id = newId();
        c.name = QStringLiteral("c-") + c.id;
        c.kind = kind;
        c.ciphertext = await(vault->encryptSecret(secret));
        if (passphrase) c.passphraseCiphertext = await(vault->encryptSecret(*passphrase));
        await(credentials->upsert(c));
        return c.id;
    }
    static Asset asset(AssetType type, std::optional<QString> credentialId) {
        Asset a;
        a.id = newId();
        a.name = QStringLiteral("asset");
        a.type = type;
        a.credentialId = std::move(credentialId);
        return a;
    }
    QList<DbRow> historyRows() {
        return await(db->select(QStringLiteral("SELECT asset_id, kind, title FROM sessions_meta ORDER BY kind")));
    }

    VaultService::Clock::time_point now = kClockStart;
    QTemporaryDir tmp;
    std::shared_ptr<VirelDatabase> db;
    std::shared_ptr<VaultService> vault;
    std::shared_ptr<SqliteCredentialRepository> credentials;
    std::shared_ptr<SshSftpAdapter> ssh;
    std::shared_ptr<SessionManager> sessions = std::make_shared<SessionManager>();
    bool allowInsecureDbTls = false;
};

// PostgreSQL sessions of a login role of the test's own, so that its backends can be counted.
class OrchestratorPostgresTest : public OrchestratorTest {
  protected:
    void SetUp() override {
        OrchestratorTest::SetUp();
        if (HasFatalFailure()) return;
        server = PgServer::tls();
        admin = std::make_unique<BarePg>(server);
        role = uniqueName(QStringLiteral("orch_"));
        rolePassword = uniqueName(QStringLiteral("pw_"));
        admin->exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD %2").arg(role, admin->literal(rolePassword)));
    }
    void TearDown() override {
        OrchestratorTest::TearDown();
        if (admin) {
            admin->value(
                QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE usename = $1"),
                {role});
            admin->exec(QStringLiteral("DROP ROLE IF EXISTS ") + role);
        }
    }
    int backends() {
        return admin->value(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = $1"), {role}).toInt();
    }
    // An asset of the role with nothing but its user name: host, port and database take their defaults.
    Asset bareAsset() {
        Asset a = asset(AssetType::postgres, storeCredential(rolePassword));
        a.username = role;
        return a;
    }
    // Records the endpoints it is given and connects to the test server (or the port given) instead of
    // 127.0.0.1:5432.
    DatabaseConnector redirecting(std::optional<int> port = std::nullopt) {
        return [this, port](DatabaseEndpoint e) -> QCoro::Task<SessionHandle> {
            endpoints.push_back(e);
            e.host = server.host;
            e.port = port.value_or(server.port);
            QCoro::Task<SessionHandle> connecting = connectDatabase(std::move(e));
            SessionHandle handle = co_await std::move(connecting);
            ++connected;
            co_return handle;
        };
    }

    PgServer server;
    std::unique_ptr<BarePg> admin;
    QString role;
    QString rolePassword;
    std::vector<DatabaseEndpoint> endpoints;
    int connected = 0;
};

TEST_F(OrchestratorPostgresTest, ABareAssetReachesTheLoopbackDefaultAndTwoQuickOpensShareOneConnect) {
    auto orchestrator = makeOrchestrator({.connectDatabase = redirecting()});
    const Asset pg = bareAsset();
    QCoro::Task<SessionRef> first = orchestrator->openDatabase(pg);
    QCoro::Task<SessionRef> second = orchestrator->openDatabase(pg);
    EXPECT_TRUE(orchestrator->isInflight(pg.id, SessionKind::postgres));
    const SessionRef a = await(std::move(first));
    const SessionRef b = await(std::move(second));

    EXPECT_EQ(a, b);
    EXPECT_EQ(a->status, LiveSessionStatus::ready);
    ASSERT_EQ(endpoints.size(), 1u);
    EXPECT_EQ(endpoints[0].host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(endpoints[0].port, 5432);
    EXPECT_EQ(endpoints[0].database, QStringLiteral("postgres"));
    EXPECT_EQ(endpoints[0].username, role);
    EXPECT_FALSE(endpoints[0].allowInsecureTls);
    EXPECT_EQ(sessions->sessions().size(), 1);
    EXPECT_EQ(backends(), 1);
    EXPECT_FALSE(orchestrator->isInflight(pg.id, SessionKind::postgres));

    // Later requests get the ready session back without connecting.
    EXPECT_EQ(await(orchestrator->openDatabase(pg)), a);
    EXPECT_EQ(endpoints.size(), 1u);

    // Two opens of the asset leave one history row for it, titled by the kind.
    sessions->close(a->id);
    await(orchestrator->openDatabase(pg));
    const QList<DbRow> rows = historyRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(QStringLiteral("asset_id")).toString(), pg.id);
    EXPECT_EQ(rows[0].value(QStringLiteral("kind")).toString(), QStringLiteral("postgres"));
    EXPECT_EQ(rows[0].value(QStringLiteral("title")).toString(), QStringLiteral("postgres"));

    // The TLS setting is read at each connect.
    allowInsecureDbTls = true;
    await(orchestrator->openDatabase(bareAsset()));
    ASSERT_EQ(endpoints.size(), 3u);
    EXPECT_TRUE(endpoints[2].allowInsecureTls);
    for (const LogEntry& entry : logHistory()) {
        EXPECT_FALSE(entry.message.contains(rolePassword) || entry.error.contains(rolePassword));
    }
}

TEST_F(OrchestratorPostgresTest, AStalledConnectEndsAtTheBoundAndItsLateSuccessMakesTheSessionReady) {
    StallingProxy proxy(server.host, server.port);
    auto orchestrator = makeOrchestrator({.connectBound = 1s, .connectDatabase = redirecting(proxy.port())});
    const Asset pg = bareAsset();

    const QString timeout = QStringLiteral("VirelException(connect_timeout): 连接超时");
    EXPECT_EQ(failureOf(orchestrator->openDatabase(pg)), timeout);
    ASSERT_EQ(sessions->sessions().size(), 1);
    const SessionRef session = sessions->sessions().first();
    EXPECT_EQ(session->status, LiveSessionStatus::error);
    EXPECT_EQ(session->error, timeout);
    EXPECT_EQ(proxy.accepted(), 1);
    EXPECT_FALSE(orchestrator->isInflight(pg.id, SessionKind::postgres));

    proxy.release();
    ASSERT_TRUE(waitUntil([&] { return session->status == LiveSessionStatus::ready; }, 60000));
    EXPECT_FALSE(session->error.has_value());
    EXPECT_EQ(backends(), 1);
    EXPECT_EQ(historyRows().size(), 1);
}

TEST_F(OrchestratorPostgresTest, AConnectThatCompletesAfterItWasCancelledLeavesNoConnection) {
    StallingProxy proxy(server.host, server.port);
    auto orchestrator = makeOrchestrator({.connectDatabase = redirecting(proxy.port())});
    const Asset pg = bareAsset();

    QCoro::Task<SessionRef> opening = orchestrator->openDatabase(pg);
    ASSERT_TRUE(waitUntil([&] { return proxy.accepted() == 1; }));
    orchestrator->cancelInflight(pg.id, SessionKind::postgres);
    EXPECT_EQ(failureOf(std::move(opening)), QStringLiteral("VirelException(cancelled): 已取消"));
    EXPECT_TRUE(sessions->sessions().isEmpty());

    proxy.release();
    ASSERT_TRUE(waitUntil([&] { return connected == 1; }, 60000)) << "the connect never completed";
    EXPECT_TRUE(waitUntil([&] { return backends() == 0 && proxy.open() == 0; }, 60000))
        << backends() << " connections left open";
    EXPECT_TRUE(sessions->sessions().isEmpty());
    EXPECT_TRUE(historyRows().isEmpty());
}

TEST_F(OrchestratorPostgresTest, AConnectThatCompletesAfterItsTabWasClosedLeavesNoConnection) {
    StallingProxy proxy(server.host, server.port);
    auto orchestrator = makeOrchestrator({.connectDatabase = redirecting(proxy.port())});
    const Asset pg = bareAsset();

    QCoro::Task<SessionRef> opening = orchestrator->openDatabase(pg);
    ASSERT_TRUE(waitUntil([&] { return proxy.accepted() == 1; }));
    sessions->closeAll();
    EXPECT_EQ(failureOf(std::move(opening)), QStringLiteral("VirelException(cancelled): 已取消"));

    proxy.release();
    ASSERT_TRUE(waitUntil([&] { return connected == 1; }, 60000));
    EXPECT_TRUE(waitUntil([&] { return backends() == 0 && proxy.open() == 0; }, 60000));
}

TEST_F(OrchestratorTest, CredentialAndAssetTypeErrors) {
    auto orchestrator = makeOrchestrator();
    struct Case {
        const char* name;
        Asset asset;
        QString error;
        int sessionsAfter;
    };
    Asset noCredential = asset(AssetType::postgres, std::nullopt);
    Asset missing = asset(AssetType::redis, newId());
    Asset note = asset(AssetType::note, storeCredential(QStringLiteral("x")));
    Asset panel = asset(AssetType::baota, storeCredential(QStringLiteral("x")));
    clearLogHistory();
    const std::vector<Case> cases{
        {"no credential", noCredential, QStringLiteral("VirelException(no_credential): 资产未绑定凭据"), 1},
        {"missing credential", missing, QStringLiteral("VirelException(credential_missing): 凭据不存在"), 2},
        {"note", note, QStringLiteral("VirelException(not_db): 资产类型不是数据库"), 2},
        {"panel", panel, QStringLiteral("VirelException(not_db): 资产类型不是数据库"), 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failureOf(orchestrator->openDatabase(c.asset)), c.error) << c.name;
        EXPECT_EQ(sessions->sessions().size(), c.sessionsAfter) << c.name;
        if (auto s = sessions->sessions().value(c.sessionsAfter - 1); s && s->asset.id == c.asset.id) {
            // The failed tab shows the error.
            EXPECT_EQ(s->status, LiveSessionStatus::error) << c.name;
            EXPECT_EQ(s->error, c.error) << c.name;
        }
    }

    EXPECT_EQ(countLogged(QStringLiteral("DB open failed")), 2);

    // SSH without a credential fails the same way, and a locked vault refuses to decrypt.
    EXPECT_EQ(failureOf(orchestrator->openSsh(asset(AssetType::host, std::nullopt))),
              QStringLiteral("VirelException(no_credential): 资产未绑定凭据"));
    EXPECT_EQ(countLogged(QStringLiteral("SSH open failed")), 1);
    const Asset locked = asset(AssetType::host, storeCredential(QStringLiteral("x")));
    await(vault->lock());
    EXPECT_EQ(failureOf(orchestrator->openSftp(locked)), VaultLockedException().text());
}

class OrchestratorSshTest : public OrchestratorTest {
  protected:
    void SetUp() override {
        OrchestratorTest::SetUp();
        if (HasFatalFailure()) return;
        env = SshServerEnv::load();
    }
    Asset hostAsset(int port) {
        Asset a = asset(AssetType::host, storeCredential(env.password));
        a.host = env.host;
        a.port = port;
        a.username = env.passwordUser;
        return a;
    }
    SshServerEnv env;
};

TEST_F(OrchestratorSshTest, ShellAndFileSessionsOfOneHostEachKeepOneHistoryRow) {
    auto orchestrator = makeOrchestrator();
    const Asset host = hostAsset(env.port);
    for (int round = 0; round < 2; ++round) {
        const SessionRef terminal = await(orchestrator->openSsh(host));
        ASSERT_EQ(terminal->status, LiveSessionStatus::ready);
        auto handle = std::get<std::shared_ptr<SshTerminalHandle>>(terminal->handle);
        EXPECT_EQ(handle->username(), env.passwordUser);
        EXPECT_EQ(handle->port(), env.port);
        const SessionRef files = await(orchestrator->openSftp(host));
        ASSERT_EQ(files->status, LiveSessionStatus::ready);
        EXPECT_EQ(std::get<std::shared_ptr<SftpSessionHandle>>(files->handle)->cwd, QStringLiteral("/"));
        sessions->closeAll();
    }
    const QList<DbRow> rows = historyRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value(QStringLiteral("title")).toString(), QStringLiteral("sftp"));
    EXPECT_EQ(rows[1].value(QStringLiteral("title")).toString(), QStringLiteral("ssh"));

    // Without a host the adapter refuses, and the tab stays as failed.
    Asset nowhere = hostAsset(env.port);
    nowhere.host.reset();
    const QString refused = failureOf(orchestrator->openSsh(nowhere));
    EXPECT_TRUE(refused.contains(QStringLiteral("主机或端口无效"))) << refused.toStdString();
    ASSERT_EQ(sessions->sessions().size(), 1);
    EXPECT_EQ(sessions->sessions().first()->error, refused);
}

TEST_F(OrchestratorSshTest, ReplacingAChangedHostKeyTrustsOnlyTheApprovedKeyAndReplacesTheHandle) {
    PrivateSshd sshd(env);
    sshd.startWithNewKey();
    auto orchestrator = makeOrchestrator();
    const Asset host = hostAsset(sshd.port());
    const SessionRef session = await(orchestrator->openSsh(host));
    auto first = std::get<std::shared_ptr<SshTerminalHandle>>(session->handle);

    // The user approved the key the server shows now: the ready session connects again, on the new handle.
    const QString changed = sshd.startWithNewKey();
    const SessionRef again = await(orchestrator->openSsh(host, true, changed));
    EXPECT_EQ(again, session);
    EXPECT_EQ(session->status, LiveSessionStatus::ready);
    auto second = std::get<std::shared_ptr<SshTerminalHandle>>(session->handle);
    EXPECT_NE(second, first);
    EXPECT_TRUE(first->isDisposed());
    EXPECT_EQ(second->fingerprint(), changed);

    // Approval covers exactly the key that was shown: another one is refused, showing the key it offered.
    const QString third = sshd.startWithNewKey();
    QString shown;
    try {
        await(orchestrator->openSftp(host, true, changed.left(changed.size() - 2) + QStringLiteral("xx")));
        ADD_FAILURE() << "a key other than the approved one was accepted";
    } catch (const HostKeyChangedException& e) {
        shown = e.fingerprint();
    }
    EXPECT_EQ(shown, third);
    const SessionRef files = await(orchestrator->openSftp(host, true, shown));
    EXPECT_EQ(files->status, LiveSessionStatus::ready);
}

}  // namespace
}  // namespace virel::test
