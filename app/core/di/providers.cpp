/*
 * Wires the services into one chain of asynchronous providers: settings, bootstrap, database, then
 * the repositories, the SSH adapter and the vault service. Each asynchronous builder returns a
 * QFuture at once and leaves the waiting to a coroutine that awaits the future of the step before.
 * A failed open therefore does not fail the provider's build: the error sits in the future and
 * reaches whoever awaits it. Watching ties the steps from the bootstrap down together, so they are
 * torn down before the database they use.
 */
#include "app/core/di/providers.h"

#include "app/core/async/task_future.h"
#include "app/core/io/app_paths.h"
#include "app/data/repositories/sqlite_asset_repository.h"
#include "app/data/repositories/sqlite_credential_repository.h"
#include "app/data/repositories/sqlite_vault_repository.h"

#include <QEventLoop>
#include <QFutureWatcher>

#include <qcoro/qcorofuture.h>

namespace virel {

Provider<bool> vaultUnlockedProvider{"vaultUnlockedProvider", [](ProviderRef&) { return false; }};

Provider<std::shared_ptr<AppSettingsNotifier>> settingsProvider{"settingsProvider", [](ProviderRef& ref) {
    auto notifier = std::make_shared<AppSettingsNotifier>();
    ref.notifyOn(notifier.get(), &AppSettingsNotifier::changed);
    return notifier;
}};

namespace {
// The coroutine holds its own reference, which keeps the notifier alive until loading has ended.
QCoro::Task<void> bootstrap(std::shared_ptr<AppSettingsNotifier> settings) { co_await settings->ensureLoaded(); }
}  // namespace

Provider<QFuture<void>> appBootstrapProvider{"appBootstrapProvider", [](ProviderRef& ref) {
    // A read leaves no link to the settings. With watch, every changed setting would tear down the
    // bootstrap, then the database, and run disposeDatabase in mid-session.
    return toFuture(bootstrap(ref.read(settingsProvider)));
}};

namespace {

QCoro::Task<std::shared_ptr<VirelDatabase>> openDatabase(QFuture<void> bootstrap) {
    co_await bootstrap;
    // (Awaited operands are named locals: g++ 12 mishandles temporaries inside co_await expressions.)
    QCoro::Task<std::shared_ptr<VirelDatabase>> opening = VirelDatabase::open(ensureVirelDir());
    std::shared_ptr<VirelDatabase> db = co_await opening;
    co_return db;
}

// Disposes the database once its open has ended. An open still running at quit is waited for in a local event
// loop (the application's has ended by then), so that a working copy it restores is sealed and destroyed too.
void disposeDatabase(QFuture<std::shared_ptr<VirelDatabase>> future) {
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<std::shared_ptr<VirelDatabase>> watcher;
        // Connected before setFuture, so that an open ending at that moment still quits the loop.
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished()) loop.exec();
    }
    std::shared_ptr<VirelDatabase> db;
    try {
        db = future.result();
    } catch (...) {
        return;  // the open failed: its reader has the error, and there is nothing to close
    }
    // Called outright rather than left to the last reference, since repositories and their users
    // may still hold the database.
    if (db) db->dispose();
}

template <typename Port, typename Impl>
QCoro::Task<std::shared_ptr<Port>> repositoryOver(QFuture<std::shared_ptr<VirelDatabase>> database) {
    // A failed open is rethrown here, so the repository's future ends with the same error and no
    // repository is made.
    std::shared_ptr<VirelDatabase> db = co_await database;
    // Typed as the port, so that readers of the future depend on the interface and not on the
    // SQLite class.
    std::shared_ptr<Port> repository = std::make_shared<Impl>(std::move(db));
    co_return repository;
}

}  // namespace

Provider<QFuture<std::shared_ptr<VirelDatabase>>> databaseProvider{"databaseProvider", [](ProviderRef& ref) {
    auto future = toFuture(openDatabase(ref.watch(appBootstrapProvider)));
    // The hook keeps its own copy of the future, so it can wait for an open that is still running.
    ref.onDispose([future] { disposeDatabase(future); });
    return future;
}};

Provider<QFuture<std::shared_ptr<AssetRepository>>> assetRepositoryProvider{
    "assetRepositoryProvider", [](ProviderRef& ref) {
        return toFuture(repositoryOver<AssetRepository, SqliteAssetRepository>(ref.watch(databaseProvider)));
    }};

Provider<QFuture<std::shared_ptr<CredentialRepository>>> credentialRepositoryProvider{
    "credentialRepositoryProvider", [](ProviderRef& ref) {
        return toFuture(repositoryOver<CredentialRepository, SqliteCredentialRepository>(ref.watch(databaseProvider)));
    }};

namespace {
QCoro::Task<std::shared_ptr<SshSftpAdapter>> sshAdapterOver(QFuture<std::shared_ptr<CredentialRepository>> repository) {
    std::shared_ptr<CredentialRepository> hostKeys = co_await repository;
    co_return std::make_shared<SshSftpAdapter>(std::move(hostKeys));
}
}  // namespace

Provider<QFuture<std::shared_ptr<SshSftpAdapter>>> sshAdapterProvider{"sshAdapterProvider", [](ProviderRef& ref) {
    return toFuture(sshAdapterOver(ref.watch(credentialRepositoryProvider)));
}};

namespace {
QCoro::Task<std::shared_ptr<VaultService>> vaultServiceOver(QFuture<std::shared_ptr<VirelDatabase>> database) {
    std::shared_ptr<VirelDatabase> db = co_await database;
    // Service and repository share the one open database, each with its own reference.
    co_return std::make_shared<VaultService>(db, std::make_shared<SqliteVaultRepository>(db));
}
}  // namespace

Provider<QFuture<std::shared_ptr<VaultService>>> vaultServiceProvider{"vaultServiceProvider", [](ProviderRef& ref) {
    return toFuture(vaultServiceOver(ref.watch(databaseProvider)));
}};

}  // namespace virel
