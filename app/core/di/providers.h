#pragma once

// Every service of the program is obtained through these providers (see provider_container.h for the rules:
// lazily built, shared, rebuilt when something they watch changes, torn down in reverse order).

#include "app/application/vault/vault_service.h"
#include "app/core/di/provider_container.h"
#include "app/core/settings/app_settings_notifier.h"
#include "app/data/adapters/ssh/ssh_sftp_adapter.h"
#include "app/data/database/virel_database.h"
#include "app/domain/ports/asset_repository.h"
#include "app/domain/ports/credential_repository.h"

#include <QFuture>

#include <memory>

namespace virel {

// The flag "vault unlocked", initially false: set by the vault gate, cleared by the lock paths.
extern Provider<bool> vaultUnlockedProvider;

// The user's settings, loading from the settings file as soon as it is first used. Every change of the
// settings counts as a new value, so watchers are rebuilt; code that follows one field only (the root
// widget and the appearance) connects to the notifier's signal for it instead of watching.
extern Provider<std::shared_ptr<AppSettingsNotifier>> settingsProvider;

// Completes when the settings have been loaded. It reads the settings once: later changes do not rebuild it.
extern Provider<QFuture<void>> appBootstrapProvider;

// The vault's local database, opened in <appSupport>/virel once the settings are loaded (restore from the sealed
// file, migration, integrity check). Torn down with VirelDatabase::dispose, which makes the last seal.
extern Provider<QFuture<std::shared_ptr<VirelDatabase>>> databaseProvider;

// The SQLite repositories over that database.
extern Provider<QFuture<std::shared_ptr<AssetRepository>>> assetRepositoryProvider;
extern Provider<QFuture<std::shared_ptr<CredentialRepository>>> credentialRepositoryProvider;

// The one SSH/SFTP adapter, with the credential repository as its store of trusted host keys.
extern Provider<QFuture<std::shared_ptr<SshSftpAdapter>>> sshAdapterProvider;

// The vault service over the database and a vault repository of its own on it; the vault gate's first read of
// it is what opens the database.
extern Provider<QFuture<std::shared_ptr<VaultService>>> vaultServiceProvider;

}  // namespace virel
