#pragma once

#include "app/core/di/provider_container.h"
#include "app/data/repositories/asset_save.h"
#include "app/domain/entities/asset.h"
#include "app/domain/entities/asset_link.h"
#include "app/domain/entities/credential.h"
#include "app/domain/ports/asset_repository.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace virel {

class CredentialRepository;
class VirelDatabase;

// The screens' one door to the stored assets and their credentials: listing, the editor's save plan, the
// delete, the credential lookup. A change it writes raises the assets refresh itself, so the list reloads
// wherever it is shown, whichever screen made the change. Built over the futures of the repositories and the
// database; each call waits for them, so it may be made at once after an unlock. The calls hold what they need
// themselves and may outlive the catalog (a lock rebuilds it).
class AssetCatalog {
  public:
    AssetCatalog(ProviderContainer& container, QFuture<std::shared_ptr<AssetRepository>> assets,
                 QFuture<std::shared_ptr<CredentialRepository>> credentials,
                 QFuture<std::shared_ptr<VirelDatabase>> database);

    // The repository the asset list reads.
    QCoro::Task<std::shared_ptr<AssetRepository>> repository() const;

    // Sorted by sort order, then name; a query keeps the assets whose name, host or notes contain it.
    QCoro::Task<QList<Asset>> list(std::optional<QString> query = std::nullopt) const;
    // Links with the asset at either end.
    QCoro::Task<QList<AssetLink>> linksFor(QString assetId) const;
    // The whole plan in one transaction, then written (if given), then the refresh: the editor wipes the typed
    // secrets in written, so that nothing the reload wakes finds them still in its fields.
    QCoro::Task<void> save(AssetSave plan, std::function<void()> written = {}) const;
    // The asset with its tags and links (its credential stays), then the refresh.
    QCoro::Task<void> remove(QString assetId) const;

    QCoro::Task<std::optional<Credential>> credential(QString id) const;
    // Insert, or update everything but the creation time. No asset changes, so no refresh.
    QCoro::Task<void> storeCredential(Credential credential) const;

  private:
    ProviderContainer* container_;
    QFuture<std::shared_ptr<AssetRepository>> assets_;
    QFuture<std::shared_ptr<CredentialRepository>> credentials_;
    QFuture<std::shared_ptr<VirelDatabase>> database_;
};

}  // namespace virel
