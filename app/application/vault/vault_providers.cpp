/*
 * Provides the unlocked flag and a vault service that becomes ready once the database future
 * completes.
 */
#include "app/application/vault/vault_providers.h"

#include "app/core/async/task_future.h"
#include "app/data/database/database_provider.h"
#include "app/data/repositories/sqlite_vault_repository.h"

#include <qcoro/qcorofuture.h>

namespace virel {

Provider<bool> vaultUnlockedProvider{"vaultUnlockedProvider", [](ProviderRef&) { return false; }};

namespace {
// The future is taken by value so that the coroutine's frame owns it while suspended.
QCoro::Task<std::shared_ptr<VaultService>> vaultServiceOver(QFuture<std::shared_ptr<VirelDatabase>> database) {
    std::shared_ptr<VirelDatabase> db = co_await database;
    // Service and repository share one database object, so the service's exclusive section covers
    // the repository's reads and saves.
    co_return std::make_shared<VaultService>(db, std::make_shared<SqliteVaultRepository>(db));
}
}  // namespace

Provider<QFuture<std::shared_ptr<VaultService>>> vaultServiceProvider{
    "vaultServiceProvider", [](ProviderRef& ref) { return toFuture(vaultServiceOver(ref.watch(databaseProvider))); }};

}  // namespace virel
