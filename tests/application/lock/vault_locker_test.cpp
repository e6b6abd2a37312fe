// The vault lock over the real providers: settings and the database in the test's own application-support
// folder, its seal key in the keyring of the test run, the vault service.

#include "app/application/lock/vault_locker.h"
#include "app/application/connect/connect_providers.h"
#include "app/application/sessions/session_providers.h"
#include "app/application/vault/vault_providers.h"
#include "app/core/errors/virel_exception.h"
#include "app/data/repositories/repository_providers.h"
#include "tests/application/vault/vault_test_database.h"
#include "tests/application/vault/vault_test_service.h"
#include "tests/support/coro.h"
#include "tests/support/temp_app_support.h"

#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

class VaultLockerTest : public AppSupportTest {
  protected:
    void SetUp() override {
        requireKeyring();
        vault = await(container.read(vaultServiceProvider));
        await(vault->create(kRight));
        // Creating the vault through the service does not go through this flag here, so the
        // fixture raises it itself; the lock is expected to lower it again.
        container.set(vaultUnlockedProvider, true);
        sessions = container.read(sessionManagerProvider);
        // Counts each change signal of the session manager, so that tests can tell how many
        // changes one lock causes.
        QObject::connect(sessions.get(), &SessionManager::changed, [this] { ++notifications; });
    }
    void TearDown() override { container.dispose(); }

    // Brings a session to the ready state without any connection: it is opened for a bare host
    // asset and given the caller's handle directly, so a lock has something to close.
    std::shared_ptr<const LiveSession> openReady(const QString& assetId, const SessionHandle& handle) {
        Asset asset;
        asset.id = assetId;
        asset.type = AssetType::host;
        auto session = sessions->open(asset, SessionKind::sftp);
        sessions->setStatus(session->id, LiveSessionStatus::ready, std::nullopt, handle);
        return session;
    }

    ProviderContainer container;
    std::shared_ptr<VaultService> vault;
    std::shared_ptr<SessionManager> sessions;
    int notifications = 0;
};

TEST_F(VaultLockerTest, ClosesEverySessionOnceDropsTheKeyAndClearsTheFlag) {
    std::vector<std::shared_ptr<SftpSessionHandle>> handles;
    for (const QString& id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        // The test keeps its own reference to each handle, because the manager's list is empty
        // after the lock and closing could not be checked through it.
        handles.push_back(std::make_shared<SftpSessionHandle>(nullptr, nullptr));
        openReady(id, handles.back());
    }
    auto locker = container.read(vaultLockerProvider);
    // Opening the sessions may have raised signals too; from here the count covers the lock alone.
    notifications = 0;

    // A second lock while the first one runs does nothing.
    QCoro::Task<void> first = locker->lock();
    // The first lock has already run up to its first suspension, so the state shows before
    // anything awaits it.
    EXPECT_TRUE(locker->isLocking());
    QCoro::Task<void> second = locker->lock();
    await(std::move(second));
    // The second call has finished while the first is still under way; it must not have reset the
    // state on its way out.
    EXPECT_TRUE(locker->isLocking());
    await(std::move(first));

    EXPECT_FALSE(locker->isLocking());
    // Three open sessions give exactly three signals, one for each, with none from the second
    // call.
    EXPECT_EQ(notifications, 3);
    EXPECT_TRUE(sessions->sessions().isEmpty());
    for (const auto& h : handles) EXPECT_TRUE(h->isClosed());
    EXPECT_FALSE(vault->isUnlocked());
    EXPECT_FALSE(container.read(vaultUnlockedProvider));

    // Locked already: nothing happens.
    await(locker->lock());
    EXPECT_EQ(notifications, 3);
}

TEST_F(VaultLockerTest, CancelsConnectsInFlight) {
    // A listener that accepts and never answers: the connect waits on it.
    QTcpServer stalling;
    // Port 0 lets the system pick a free port, which the asset takes over below.
    ASSERT_TRUE(stalling.listen(QHostAddress::LocalHost, 0));
    Credential credential;
    credential.id = QStringLiteral("cred");
    credential.name = QStringLiteral("cred");
    credential.ciphertext = await(vault->encryptSecret(QStringLiteral("pw")));
    auto credentials = await(container.read(credentialRepositoryProvider));
    await(credentials->upsert(credential));
    Asset asset;
    asset.id = QStringLiteral("pg");
    asset.type = AssetType::postgres;
    asset.host = QStringLiteral("127.0.0.1");
    asset.port = stalling.serverPort();
    asset.credentialId = credential.id;

    auto orchestrator = await(container.read(orchestratorProvider));
    QCoro::Task<ConnectionOrchestrator::SessionRef> opening = orchestrator->openDatabase(asset);
    // The lock must hit a connect that is really waiting, so the test goes on only when the TCP
    // connection has arrived. It is never taken from the queue, and nothing replies to it.
    ASSERT_TRUE(waitUntil([&] { return stalling.hasPendingConnections(); }));
    await(container.read(vaultLockerProvider)->lock());

    try {
        // The failure surfaces when the pending task is awaited, after the lock has completed.
        // Returning normally would mean that a session was opened behind a locked vault.
        await(std::move(opening));
        ADD_FAILURE() << "the connect went on after the lock";
    } catch (const VirelException& e) {
        EXPECT_TRUE(e.hasCode(QStringLiteral("cancelled"))) << e.text().toStdString();
    }
    // Cancelling must also clear the in-flight entry and leave no half-open session behind.
    EXPECT_FALSE(orchestrator->isInflight(asset.id, SessionKind::postgres));
    EXPECT_TRUE(sessions->sessions().isEmpty());
    // The same orchestrator serves the next unlock: session changes do not rebuild it.
    EXPECT_EQ(await(container.read(orchestratorProvider)), orchestrator);
}

}  // namespace
}  // namespace virel::test
