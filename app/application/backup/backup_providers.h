#pragma once

#include "app/application/backup/encrypted_backup.h"
#include "app/core/di/provider_container.h"

#include <QFuture>

#include <memory>

namespace virel {

// The backup service over the vault's open database.
extern Provider<QFuture<std::shared_ptr<EncryptedBackup>>> backupProvider;

}  // namespace virel
