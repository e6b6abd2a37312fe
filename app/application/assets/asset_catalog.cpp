/*
 * Runs each catalog operation in the same order: wait for the repository or database future, start
 * the inner task on it, then wait for that task. Reads and the credential store end there. Saving
 * and removing assets go on to raise the refresh counter, and only after the write has finished. A
 * write that throws leaves the coroutine at its co_await, so the caller gets the error and no
 * reload is triggered.
 */
#include "app/application/assets/asset_catalog.h"

#include "app/application/assets/asset_catalog_providers.h"
#include "app/data/database/virel_database.h"
#include "app/domain/ports/credential_repository.h"

#include <qcoro/qcorofuture.h>

namespace virel {

// The futures may still be pending here: the constructor only keeps them, and each method waits
// for the one it needs.
AssetCatalog::AssetCatalog(ProviderContainer& container, QFuture<std::shared_ptr<AssetRepository>> assets,
                           QFuture<std::shared_ptr<CredentialRepository>> credentials,
                           QFuture<std::shared_ptr<VirelDatabase>> database)
    : container_(&container),
      assets_(std::move(assets)),
      credentials_(std::move(credentials)),
      database_(std::move(database)) {}

// Every call copies what it awaits before its first suspension: a lock may rebuild the catalog meanwhile, and
// the container outlives every screen that calls it.

QCoro::Task<std::shared_ptr<AssetRepository>> AssetCatalog::repository() const {
    QFuture<std::shared_ptr<AssetRepository>> assets = assets_;
    co_return co_await assets;
}

QCoro::Task<QList<Asset>> AssetCatalog::list(std::optional<QString> query) const {
    QFuture<std::shared_ptr<AssetRepository>> assets = assets_;
    // This local pointer keeps the repository alive until the listing has finished, even if the
    // catalog and its own futures are gone by then.
    std::shared_ptr<AssetRepository> repository = co_await assets;
    QCoro::Task<QList<Asset>> listing = repository->listAssets(std::move(query));
    co_return co_await std::move(listing);
}

QCoro::Task<QList<AssetLink>> AssetCatalog::linksFor(QString assetId) const {
    QFuture<std::shared_ptr<AssetRepository>> assets = assets_;
    std::shared_ptr<AssetRepository> repository = co_await assets;
    QCoro::Task<QList<AssetLink>> reading = repository->linksForAsset(std::move(assetId));
    co_return co_await std::move(reading);
}

QCoro::Task<void> AssetCatalog::save(AssetSave plan, std::function<void()> written) const {
    // The refresh at the end needs the container after two suspensions, when reading container_
    // through this could touch a destroyed catalog.
    ProviderContainer* container = container_;
    QFuture<std::shared_ptr<VirelDatabase>> databaseFuture = database_;
    std::shared_ptr<VirelDatabase> database = co_await databaseFuture;
    QCoro::Task<void> writing = saveAsset(std::move(database), std::move(plan));
    co_await std::move(writing);
    // An empty function is skipped because calling one throws std::bad_function_call. An exception
    // from written itself would also skip the refresh, although the data is already stored.
    if (written) written();
    raiseAssetsRefresh(*container);
}

QCoro::Task<void> AssetCatalog::remove(QString assetId) const {
    ProviderContainer* container = container_;
    QFuture<std::shared_ptr<AssetRepository>> assets = assets_;
    std::shared_ptr<AssetRepository> repository = co_await assets;
    QCoro::Task<void> deleting = repository->deleteAsset(std::move(assetId));
    co_await std::move(deleting);
    // A delete that throws never gets here, so no list reloads for it.
    raiseAssetsRefresh(*container);
}

QCoro::Task<std::optional<Credential>> AssetCatalog::credential(QString id) const {
    QFuture<std::shared_ptr<CredentialRepository>> credentials = credentials_;
    std::shared_ptr<CredentialRepository> repository = co_await credentials;
    QCoro::Task<std::optional<Credential>> reading = repository->get(std::move(id));
    co_return co_await std::move(reading);
}

QCoro::Task<void> AssetCatalog::storeCredential(Credential credential) const {
    QFuture<std::shared_ptr<CredentialRepository>> credentials = credentials_;
    std::shared_ptr<CredentialRepository> repository = co_await credentials;
    QCoro::Task<void> storing = repository->upsert(std::move(credential));
    co_await std::move(storing);
}

}  // namespace virel
