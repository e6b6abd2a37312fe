#pragma once

#include "app/core/di/provider_container.h"
#include "app/domain/ports/asset_repository.h"
#include "app/domain/ports/credential_repository.h"

#include <QFuture>

#include <memory>

namespace virel {

// The SQLite repositories over the vault's database.
extern Provider<QFuture<std::shared_ptr<AssetRepository>>> assetRepositoryProvider;
extern Provider<QFuture<std::shared_ptr<CredentialRepository>>> credentialRepositoryProvider;

}  // namespace virel
