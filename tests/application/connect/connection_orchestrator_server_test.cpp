// The connection orchestrator against the servers of the test script, over a real vault.

#include "app/application/connect/connection_orchestrator.h"
#include "app/application/sessions/session_manager.h"
#include "app/application/vault/vault_service.h"
#include "app/core/errors/host_key_changed_exception.h"
#include "app/core/errors/virel_exception.h"
#include "app/data/adapters/postgres/postgres_adapter.h"
#include "app/data/repositories/sqlite_credential_repository.h"
#include "tests/application/connect/orchestrator_test.h"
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

#include <functional>
#include <optional>
#include <vector>

namespace virel::test {
namespace {

using namespace std::chrono_literals;
using SessionRef = ConnectionOrchestrator::SessionRef;

// PostgreSQL sessions of a login role of the test's own, so that its backends can be counted.
class OrchestratorPostgresTest : public OrchestratorTest {
  protected:
    // Creates a role with a unique name, so that its rows in pg_stat_activity come from this test
    // alone. The admin connection runs as another user and is therefore not part of the count. The
    // early return keeps a failed base set-up from going on to touch the server.
    void SetUp() override {
        OrchestratorTest::SetUp();
        if (HasFatalFailure()) return;
        server = PgServer::tls();
        admin = std::make_unique<BarePg>(server);
        role = uniqueName(QStringLiteral("orch_"));
        rolePassword = uniqueName(QStringLiteral("pw_"));
        // CREATE ROLE takes no bound parameters, so the password goes in as a literal quoted by
        // the admin connection. The two-argument arg() replaces both places in one pass, so a
        // percent sign in a value is not taken for a placeholder.
        admin->exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD %2").arg(role, admin->literal(rolePassword)));
        // A member of the role may end its backends: one that is still going away when the test ends, say.
        admin->exec(QStringLiteral("GRANT %1 TO CURRENT_USER").arg(role));
    }
    // The base class is torn down first, and whatever backends of the role are still there
    // afterwards are ended from the admin side. admin is null when SetUp() returned early, and
    // then there is no role to drop.
    void TearDown() override {
        OrchestratorTest::TearDown();
        if (admin) {
            admin->value(
                QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE usename = $1"),
                {role});
            admin->exec(QStringLiteral("DROP ROLE IF EXISTS ") + role);
        }
    }
    // Asks the server itself how many connections the role has, so a connection that the client
    // has forgotten but not closed is still counted.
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
        // The endpoint is recorded before host and port are overwritten, so tests see what the
        // orchestrator asked for and not where the connect really went. The captures live in the
        // lambda object, not in the coroutine's frame, so the connector has to outlive the
        // connects it started.
        return [this, port](DatabaseEndpoint e) -> QCoro::Task<SessionHandle> {
            endpoints.push_back(e);
            e.host = server.host;
            e.port = port.value_or(server.port);
            QCoro::Task<SessionHandle> connecting = connectDatabase(std::move(e));
            SessionHandle handle = co_await std::move(connecting);
            // Reached only when the connect succeeded; an exception from the co_await above skips
            // it. endpoints counts connects that were started, connected those that completed.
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
    // Both opens are started before either is awaited. The second finds the first one's attempt
    // under the same asset and kind and waits for its result instead of starting a connect.
    QCoro::Task<SessionRef> first = orchestrator->openDatabase(pg);
    QCoro::Task<SessionRef> second = orchestrator->openDatabase(pg);
    EXPECT_TRUE(orchestrator->isInflight(pg.id, SessionKind::postgres));
    const SessionRef a = await(std::move(first));
    const SessionRef b = await(std::move(second));

    // Both callers get the same session, and the single endpoint recorded and the single backend
    // below show that no second connection was made and dropped.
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
    // The key is held while the attempt runs and is given back once it has ended; after that the
    // ready session answers further opens.
    EXPECT_FALSE(orchestrator->isInflight(pg.id, SessionKind::postgres));

    // Later requests get the ready session back without connecting.
    EXPECT_EQ(await(orchestrator->openDatabase(pg)), a);
    EXPECT_EQ(endpoints.size(), 1u);

    // Two opens of the asset leave one history row for it, titled by the kind.
    sessions->close(a->id);
    // The closed session cannot be handed out again, so this is the second real connect. It
    // updates the asset's history row instead of adding one.
    await(orchestrator->openDatabase(pg));
    const QList<DbRow> rows = historyRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(QStringLiteral("asset_id")).toString(), pg.id);
    EXPECT_EQ(rows[0].value(QStringLiteral("kind")).toString(), QStringLiteral("postgres"));
    EXPECT_EQ(rows[0].value(QStringLiteral("title")).toString(), QStringLiteral("postgres"));

    // The TLS setting is read at each connect.
    allowInsecureDbTls = true;
    // bareAsset() makes a new asset, so no ready session matches and a third connect starts, with
    // its endpoint at index 2.
    await(orchestrator->openDatabase(bareAsset()));
    ASSERT_EQ(endpoints.size(), 3u);
    EXPECT_TRUE(endpoints[2].allowInsecureTls);
    // Both the message and the error text of each entry are searched, since a driver's error could
    // carry connection details too.
    for (const LogEntry& entry : logHistory()) {
        EXPECT_FALSE(entry.message.contains(rolePassword) || entry.error.contains(rolePassword));
    }
}

TEST_F(OrchestratorPostgresTest, AStalledConnectEndsAtTheBoundAndItsLateSuccessMakesTheSessionReady) {
    // The proxy stands between the client and the real server and holds the connect back until
    // release(), so the test decides when the overdue attempt may finish.
    StallingProxy proxy(server.host, server.port);
    auto orchestrator = makeOrchestrator({.connectBound = 1s, .connectDatabase = redirecting(proxy.port())});
    const Asset pg = bareAsset();

    const QString timeout = QStringLiteral("VirelException(connect_timeout): 连接超时");
    EXPECT_EQ(failureOf(orchestrator->openDatabase(pg)), timeout);
    ASSERT_EQ(sessions->sessions().size(), 1);
    // The reference is kept across the release, so the checks below follow the same tab from error
    // to ready.
    const SessionRef session = sessions->sessions().first();
    EXPECT_EQ(session->status, LiveSessionStatus::error);
    EXPECT_EQ(session->error, timeout);
    EXPECT_FALSE(orchestrator->isInflight(pg.id, SessionKind::postgres));
    // The attempt runs on past its bound; on a busy machine its connect may reach the proxy only now.
    ASSERT_TRUE(waitUntil([&] { return proxy.accepted() == 1; }, 60000));

    proxy.release();
    // The bound ended the caller's wait, not the attempt: the late handle goes to the session that
    // had already failed, and its time-out error is cleared.
    ASSERT_TRUE(waitUntil([&] { return session->status == LiveSessionStatus::ready; }, 60000));
    EXPECT_FALSE(session->error.has_value());
    // The history is written after the session turned ready: the attempt's end is awaited first.
    ASSERT_TRUE(waitUntil([&] { return orchestrator->runningAttempts() == 0; }, 60000));
    EXPECT_EQ(backends(), 1);
    EXPECT_EQ(historyRows().size(), 1);
}

TEST_F(OrchestratorPostgresTest, ALateFailureAfterTheBoundSetsTheSessionsErrorAgain) {
    StallingProxy proxy(server.host, server.port);
    auto orchestrator = makeOrchestrator({.connectBound = 1s, .connectDatabase = redirecting(proxy.port())});
    // The credential holds a wrong password. The server can refuse it only once the proxy lets the
    // traffic through, which puts the real failure after the time-out.
    Asset pg = asset(AssetType::postgres, storeCredential(QStringLiteral("not-the-password")));
    pg.username = role;

    const QString timeout = QStringLiteral("VirelException(connect_timeout): 连接超时");
    EXPECT_EQ(failureOf(orchestrator->openDatabase(pg)), timeout);
    ASSERT_EQ(sessions->sessions().size(), 1);
    const SessionRef session = sessions->sessions().first();
    EXPECT_EQ(session->error, timeout);

    // Clears what the time-out logged, so the count below covers the late failure alone.
    clearLogHistory();
    proxy.release();
    ASSERT_TRUE(waitUntil([&] { return orchestrator->runningAttempts() == 0; }, 60000));
    EXPECT_EQ(session->status, LiveSessionStatus::error);
    ASSERT_TRUE(session->error.has_value());
    // The session must now give the server's reason; keeping the time-out text would hide that the
    // password was wrong.
    EXPECT_NE(*session->error, timeout);
    EXPECT_TRUE(session->error->contains(QStringLiteral("password authentication failed")))
        << session->error->toStdString();
    EXPECT_EQ(countLogged(QStringLiteral("DB open failed")), 1);
    EXPECT_EQ(sessions->find(session->id), session) << "the failed tab stays";
    EXPECT_TRUE(historyRows().isEmpty());
}

// Past its bound an attempt no longer holds the key, but it still connects: closing its failed tab, the lock,
// and a new open that replaces its tab must each still reach it, or its late connection would stay open unowned
// or leave a history row for a session that no longer exists.
TEST_F(OrchestratorPostgresTest, AnAttemptPastItsBoundIsStillStoppedByTheCloseOfItsTabTheLockAndANewOpen) {
    struct Case {
        const char* name;
        // Runs after the time-out was reported and before the proxy is released, while the overdue
        // attempt is still waiting in its connect.
        std::function<void(ConnectionOrchestrator&, const Asset&)> stop;
        // Connects expected to complete after the release: the overdue one, and a new one when there is.
        int connects;
        int sessionsAfter;
    };
    const std::vector<Case> cases{
        {"tab closed",
         [this](ConnectionOrchestrator& o, const Asset& a) {
             // What the shell's "关闭会话" does.
             sessions->close(sessions->sessions().first()->id);
             // The key was already freed at the bound, so this cancel finds no attempt holding it;
             // the overdue one has to be stopped all the same.
             o.cancelInflight(a.id, SessionKind::postgres);
         },
         1, 0},
        {"tab closed without cancel",
         [this](ConnectionOrchestrator&, const Asset&) { sessions->close(sessions->sessions().first()->id); }, 1, 0},
        {"locked",
         [this](ConnectionOrchestrator& o, const Asset&) {
             // What the vault lock does.
             o.cancelAll();
             // Cancelling comes before closing, so the attempts are already stopped when their
             // tabs go.
             sessions->closeAll();
         },
         1, 0},
        {"cancelled, tab kept", [](ConnectionOrchestrator& o, const Asset&) { o.cancelAll(); }, 1, 1},
        {"opened again",
         [](ConnectionOrchestrator& o, const Asset& a) {
             // The new open replaces the failed tab and starts its own connect, which also stalls.
             QCoro::Task<SessionRef> again = o.openDatabase(a);
             // The overdue attempt and the new one run side by side: the key belongs to the new
             // one, but both count as running.
             EXPECT_TRUE(o.isInflight(a.id, SessionKind::postgres));
             EXPECT_EQ(o.runningAttempts(), 2);
             EXPECT_EQ(failureOf(std::move(again)), QStringLiteral("VirelException(connect_timeout): 连接超时"));
         },
         2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StallingProxy proxy(server.host, server.port);
        // The counter belongs to the fixture and would otherwise carry over from the case before.
        connected = 0;
        auto orchestrator = makeOrchestrator({.connectBound = 1s, .connectDatabase = redirecting(proxy.port())});
        const Asset pg = bareAsset();

        EXPECT_EQ(failureOf(orchestrator->openDatabase(pg)),
                  QStringLiteral("VirelException(connect_timeout): 连接超时"));
        EXPECT_FALSE(orchestrator->isInflight(pg.id, SessionKind::postgres)) << "the key is free after the bound";
        EXPECT_EQ(orchestrator->runningAttempts(), 1) << "the attempt itself runs on";
        c.stop(*orchestrator, pg);

        proxy.release();
        // Waits until the late connects have really completed. Without this, finding no connection
        // would prove nothing, as there might never have been one to close.
        ASSERT_TRUE(waitUntil([&] { return connected == c.connects; }, 60000)) << connected << " connects";
        ASSERT_TRUE(waitUntil([&] { return orchestrator->runningAttempts() == 0; }, 60000));
        EXPECT_EQ(sessions->sessions().size(), c.sessionsAfter);
        // The overdue connection must always be closed, so one fewer stays than completed: 2 - 1 =
        // 1 for "opened again", 1 - 1 = 0 for the other cases.
        const int wanted = c.connects - 1;
        // Checked at both ends, the server's list of backends and the proxy's open connections. It
        // is polled because a closed connection takes a moment to vanish from either.
        EXPECT_TRUE(waitUntil([&] { return backends() == wanted && proxy.open() == wanted; }, 60000))
            << backends() << " connections open, " << wanted << " wanted";
        // Only the new open's session, ready now, is recorded.
        EXPECT_EQ(historyRows().size(), wanted);
        if (wanted == 1) {
            EXPECT_EQ(sessions->sessions().first()->status, LiveSessionStatus::ready);
        }
        // Leaves the next case an empty start: no tabs, no backends of the role and no history
        // rows, all of which are counted per case.
        sessions->closeAll();
        ASSERT_TRUE(waitUntil([&] { return backends() == 0; }, 60000));
        await(db->execute(QStringLiteral("DELETE FROM sessions_meta")));
    }
}

TEST_F(OrchestratorPostgresTest, AConnectThatCompletesAfterItWasCancelledLeavesNoConnection) {
    StallingProxy proxy(server.host, server.port);
    auto orchestrator = makeOrchestrator({.connectDatabase = redirecting(proxy.port())});
    const Asset pg = bareAsset();

    QCoro::Task<SessionRef> opening = orchestrator->openDatabase(pg);
    // Waits until the connect has reached the proxy, so the cancel hits an attempt in the middle
    // of its connect and not one that has yet to start.
    ASSERT_TRUE(waitUntil([&] { return proxy.accepted() == 1; }));
    orchestrator->cancelInflight(pg.id, SessionKind::postgres);
    // The caller is released at once, although the connect underneath is still held by the proxy.
    EXPECT_EQ(failureOf(std::move(opening)), QStringLiteral("VirelException(cancelled): 已取消"));
    EXPECT_TRUE(sessions->sessions().isEmpty());

    proxy.release();
    // The connect cannot be interrupted by the cancel and does succeed later; its handle then has
    // no session to go to and must be closed.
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
    // Nothing is cancelled explicitly here. Closing the tab alone must end the caller's wait and
    // mark the attempt, so that its late handle is dropped.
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
    // A fresh id that no stored credential has, which makes this a dangling reference and not a
    // missing one.
    Asset missing = asset(AssetType::redis, newId());
    Asset note = asset(AssetType::note, storeCredential(QStringLiteral("x")));
    Asset panel = asset(AssetType::baota, storeCredential(QStringLiteral("x")));
    // Making the assets and credentials may have logged something; the counts below must start
    // after that.
    clearLogHistory();
    // The order matters, because failed tabs add up: the first two cases each leave one, giving 1
    // and 2. The last two are refused for their type before a tab is made, so the number stays at
    // 2.
    const std::vector<Case> cases{
        {"no credential", noCredential, QStringLiteral("VirelException(no_credential): 资产未绑定凭据"), 1},
        {"missing credential", missing, QStringLiteral("VirelException(credential_missing): 凭据不存在"), 2},
        {"note", note, QStringLiteral("VirelException(not_db): 资产类型不是数据库"), 2},
        {"panel", panel, QStringLiteral("VirelException(not_db): 资产类型不是数据库"), 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failureOf(orchestrator->openDatabase(c.asset)), c.error) << c.name;
        EXPECT_EQ(sessions->sessions().size(), c.sessionsAfter) << c.name;
        // QList::value() gives a null session when the index is out of range. For "note" the index
        // is 2 - 1 = 1, which is still the redis tab of the case before; its asset id differs, so
        // the tab check is skipped.
        if (auto s = sessions->sessions().value(c.sessionsAfter - 1); s && s->asset.id == c.asset.id) {
            // The failed tab shows the error.
            EXPECT_EQ(s->status, LiveSessionStatus::error) << c.name;
            EXPECT_EQ(s->error, c.error) << c.name;
        }
    }

    // Two for four failures: a refusal because of the asset's type is not logged as a failed open.
    EXPECT_EQ(countLogged(QStringLiteral("DB open failed")), 2);

    // SSH without a credential fails the same way, and a locked vault refuses to decrypt.
    EXPECT_EQ(failureOf(orchestrator->openSsh(asset(AssetType::host, std::nullopt))),
              QStringLiteral("VirelException(no_credential): 资产未绑定凭据"));
    EXPECT_EQ(countLogged(QStringLiteral("SSH open failed")), 1);
    // The credential has to be stored before the lock, since storing it needs the open vault.
    const Asset locked = asset(AssetType::host, storeCredential(QStringLiteral("x")));
    await(vault->lock());
    EXPECT_EQ(failureOf(orchestrator->openSftp(locked)), VaultLockedException().text());
    EXPECT_EQ(countLogged(QStringLiteral("SFTP open failed")), 1);
    // Still the one from the SSH open above: an SFTP failure is logged under its own text and not
    // as SSH too.
    EXPECT_EQ(countLogged(QStringLiteral("SSH open failed")), 1);
}

class OrchestratorSshTest : public OrchestratorTest {
  protected:
    void SetUp() override {
        OrchestratorTest::SetUp();
        if (HasFatalFailure()) return;
        env = SshServerEnv::load();
    }
    // Signs in with the environment's password user. The port is a parameter so that the same
    // asset can point at the shared server or at a private one.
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
    // The second round opens both kinds again after closeAll(), so four opens in all must end in
    // two history rows, one for each kind.
    for (int round = 0; round < 2; ++round) {
        const SessionRef terminal = await(orchestrator->openSsh(host));
        // Fatal, because std::get on the next line would throw if the session had no terminal
        // handle.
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
    // The rounds above closed their sessions, so the one tab left is the refused one.
    ASSERT_EQ(sessions->sessions().size(), 1);
    EXPECT_EQ(sessions->sessions().first()->error, refused);
}

TEST_F(OrchestratorSshTest, ReplacingAChangedHostKeyTrustsOnlyTheApprovedKeyAndReplacesTheHandle) {
    PrivateSshd sshd(env);
    // Each start puts a new host key on the server and returns its fingerprint. The first connect
    // below gives no approved key, so it accepts this one as the first seen for the host.
    sshd.startWithNewKey();
    auto orchestrator = makeOrchestrator();
    const Asset host = hostAsset(sshd.port());
    const SessionRef session = await(orchestrator->openSsh(host));
    auto first = std::get<std::shared_ptr<SshTerminalHandle>>(session->handle);

    // The user approved the key the server shows now: the ready session connects again, on the new handle.
    const QString changed = sshd.startWithNewKey();
    // Passing true with the fingerprint replaces the stored key and forces a reconnect, where a
    // plain open would hand back the ready session with its old handle.
    const SessionRef again = await(orchestrator->openSsh(host, true, changed));
    EXPECT_EQ(again, session);
    EXPECT_EQ(session->status, LiveSessionStatus::ready);
    auto second = std::get<std::shared_ptr<SshTerminalHandle>>(session->handle);
    EXPECT_NE(second, first);
    // The session object stays but its handle is exchanged, and the old one has to be disposed of,
    // or its connection would stay open without an owner.
    EXPECT_TRUE(first->isDisposed());
    EXPECT_EQ(second->fingerprint(), changed);

    // Approval covers exactly the key that was shown: another one is refused, showing the key it offered.
    const QString third = sshd.startWithNewKey();
    QString shown;
    try {
        // The last two characters are changed to xx, so the approved text matches neither the
        // stored key nor the one the server now offers.
        await(orchestrator->openSftp(host, true, changed.left(changed.size() - 2) + QStringLiteral("xx")));
        ADD_FAILURE() << "a key other than the approved one was accepted";
    } catch (const HostKeyChangedException& e) {
        shown = e.fingerprint();
    }
    // The exception carries the fingerprint the server really offered. Approving exactly that
    // value is what makes the next open succeed.
    EXPECT_EQ(shown, third);
    const SessionRef files = await(orchestrator->openSftp(host, true, shown));
    EXPECT_EQ(files->status, LiveSessionStatus::ready);
}

// Calls the mapping functions directly, without the fixture, so it needs neither a vault nor a
// server.
TEST(DatabaseEndpointTest, TheGapsOfAnAssetTakeTheDefaultsOfItsKind) {
    struct Case {
        const char* name;
        AssetType type;
        std::optional<QString> host;
        std::optional<int> port;
        std::optional<QString> database;
        QString password;
        QString wantHost;
        int wantPort;
        std::optional<QString> wantDatabase;
        // An empty password becomes no password for redis, which is how the connector knows not to
        // send AUTH.
        std::optional<QString> wantPassword;
    };
    const QString pw = QStringLiteral("pw");
    const std::vector<Case> cases{
        {"bare postgres", AssetType::postgres, {}, {}, {}, pw, "127.0.0.1", 5432, QStringLiteral("postgres"), pw},
        {"bare mysql", AssetType::mysql, {}, {}, {}, pw, "127.0.0.1", 3306, std::nullopt, pw},
        {"bare redis", AssetType::redis, {}, {}, {}, pw, "127.0.0.1", 6379, std::nullopt, pw},
        {"redis without password",
         AssetType::redis,
         {},
         {},
         {},
         QString(),
         "127.0.0.1",
         6379,
         std::nullopt,
         std::nullopt},
        {"empty texts count as none",
         AssetType::postgres,
         QString(),
         {},
         QString(),
         pw,
         "127.0.0.1",
         5432,
         QStringLiteral("postgres"),
         pw},
        {"all given", AssetType::mysql, QStringLiteral("db.example"), 3307, QStringLiteral("shop"), pw, "db.example",
         3307, QStringLiteral("shop"), pw},
    };
    for (const Case& c : cases) {
        Asset a;
        a.type = c.type;
        a.host = c.host;
        a.port = c.port;
        a.databaseName = c.database;
        // Dereferenced without a check, which holds because the table has nothing but postgres,
        // mysql and redis assets.
        const SessionKind kind = *databaseSessionKind(c.type);
        const DatabaseEndpoint e = databaseEndpointFor(a, kind, c.password, true);
        EXPECT_EQ(e.kind, kind) << c.name;
        EXPECT_EQ(e.host, c.wantHost) << c.name;
        EXPECT_EQ(e.port, c.wantPort) << c.name;
        EXPECT_EQ(e.database, c.wantDatabase) << c.name;
        EXPECT_EQ(e.password, c.wantPassword) << c.name;
        // The assets here have no user name, and the endpoint then carries an empty string instead
        // of a default account.
        EXPECT_EQ(e.username, QString()) << c.name;
        EXPECT_TRUE(e.allowInsecureTls) << c.name;
    }
    // An empty result tells that a type is not a database.
    for (AssetType type : {AssetType::host, AssetType::note, AssetType::baota}) {
        EXPECT_FALSE(databaseSessionKind(type).has_value()) << assetTypeName(type).toStdString();
    }
}

}  // namespace
}  // namespace virel::test
