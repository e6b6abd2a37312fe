#pragma once

#include "app/application/sync/cloud_sync_service.h"
#include "app/application/sync/cloud_token_store.h"
#include "app/core/di/provider_container.h"

#include <QFuture>

#include <memory>

namespace virel {

// The protected storage of the cloud token: the desktop keyring under the service name of the database's seal
// key (tests set their own).
extern Provider<std::shared_ptr<KeyStore>> cloudKeyStoreProvider;
extern Provider<std::shared_ptr<CloudTokenStore>> cloudTokenStoreProvider;
// The sync server's base address: the build's cloud base address (CloudEndpoints::normalize); tests set their peer.
extern Provider<QString> cloudBaseUrlProvider;

// The sync service over the vault's database and a vault repository of its own; disposed when torn down.
extern Provider<QFuture<std::shared_ptr<CloudSyncService>>> cloudSyncServiceProvider;

// The account of the build's cloud base address with the stored token (none stored: an empty token).
QCoro::Task<CloudAccount> currentCloudAccount(ProviderContainer& container);

}  // namespace virel
