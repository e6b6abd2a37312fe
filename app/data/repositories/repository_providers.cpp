/*
 * Offers the asset and credential repositories as futures that wait for the database. Each
 * provider watches databaseProvider and passes its future to repositoryOver, which awaits the
 * shared handle and builds the SQLite implementation over it; toFuture turns that task into the
 * future the provider holds.
 */
#include "app/data/repositories/repository_providers.h"

#include "app/core/async/task_future.h"
#include "app/data/database/database_provider.h"
#include "app/data/repositories/sqlite_asset_repository.h"
#include "app/data/repositories/sqlite_credential_repository.h"

#include <qcoro/qcorofuture.h>

namespace virel {

namespace {
template <typename Port, typename Impl>
QCoro::Task<std::shared_ptr<Port>> repositoryOver(QFuture<std::shared_ptr<VirelDatabase>> database) {
    // If opening the database failed, the error is thrown here and no repository is made.
    std::shared_ptr<VirelDatabase> db = co_await database;
    std::shared_ptr<Port> repository = std::make_shared<Impl>(std::move(db));
    co_return repository;
}
}  // namespace

Provider<QFuture<std::shared_ptr<AssetRepository>>> assetRepositoryProvider{
    "assetRepositoryProvider", [](ProviderRef& ref) {
        return toFuture(repositoryOver<AssetRepository, SqliteAssetRepository>(ref.watch(databaseProvider)));
    }};

Provider<QFuture<std::shared_ptr<CredentialRepository>>> credentialRepositoryProvider{
    "credentialRepositoryProvider", [](ProviderRef& ref) {
        return toFuture(repositoryOver<CredentialRepository, SqliteCredentialRepository>(ref.watch(databaseProvider)));
    }};

}  // namespace virel
