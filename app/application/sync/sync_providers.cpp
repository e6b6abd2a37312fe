/*
 * Wires the sync service, the token store and the server address into the dependency container.
 * The service comes as a future because it has to wait for the database. Token and address stay
 * outside it and are joined into an account by currentCloudAccount, so callers pass a current one
 * with each request.
 */
#include "app/application/sync/sync_providers.h"

#include "app/core/async/task_future.h"
#include "app/core/http/cloud_endpoints.h"
#include "app/data/database/database_provider.h"
#include "app/data/database/db_seal_format.h"
#include "app/data/database/qt_keychain_store.h"
#include "app/data/repositories/sqlite_vault_repository.h"

#include <qcoro/qcorofuture.h>

namespace virel {
namespace {

// Service and repository share one database object, so the vault row and the exported tables come
// from the same place. A database that fails to open makes this future fail too.
QCoro::Task<std::shared_ptr<CloudSyncService>> serviceOver(QFuture<std::shared_ptr<VirelDatabase>> database) {
    std::shared_ptr<VirelDatabase> db = co_await database;
    co_return std::make_shared<CloudSyncService>(db, std::make_shared<SqliteVaultRepository>(db));
}

}  // namespace

Provider<std::shared_ptr<KeyStore>> cloudKeyStoreProvider{
    "cloudKeyStoreProvider", [](ProviderRef&) {
        return std::shared_ptr<KeyStore>(std::make_shared<QtKeychainStore>(QString::fromLatin1(
            dbseal::kKeyServiceName.data(), static_cast<qsizetype>(dbseal::kKeyServiceName.size()))));
    }};

Provider<std::shared_ptr<CloudTokenStore>> cloudTokenStoreProvider{
    "cloudTokenStoreProvider",
    [](ProviderRef& ref) { return std::make_shared<CloudTokenStore>(ref.watch(cloudKeyStoreProvider)); }};

Provider<QString> cloudBaseUrlProvider{"cloudBaseUrlProvider",
                                       [](ProviderRef&) { return CloudEndpoints::normalize(); }};

Provider<QFuture<std::shared_ptr<CloudSyncService>>> cloudSyncServiceProvider{
    "cloudSyncServiceProvider", [](ProviderRef& ref) {
        QFuture<std::shared_ptr<CloudSyncService>> future = toFuture(serviceOver(ref.watch(databaseProvider)));
        ref.onDispose([future] {
            // result() would block on an unfinished future, so only a finished one is asked. A
            // service still being built at teardown is not disposed here.
            if (future.isFinished() && future.resultCount() > 0) {
                // result() also raises a stored failure again, and teardown has no use for it.
                try {
                    future.result()->dispose();
                } catch (...) {
                }
            }
        });
        return future;
    }};

QCoro::Task<CloudAccount> currentCloudAccount(ProviderContainer& container) {
    // Everything the container gives is read before the wait: the keyring may answer after the container (and
    // whoever asked) is gone.
    const std::shared_ptr<CloudTokenStore> tokens = container.read(cloudTokenStoreProvider);
    QString baseUrl = container.read(cloudBaseUrlProvider);
    QCoro::Task<std::optional<QString>> loading = tokens->load();
    const std::optional<QString> token = co_await std::move(loading);
    co_return CloudAccount{std::move(baseUrl), token.value_or(QString())};
}

}  // namespace virel
