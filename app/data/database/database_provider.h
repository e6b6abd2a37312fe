#pragma once

#include "app/core/di/provider_container.h"
#include "app/data/database/virel_database.h"

#include <QFuture>

#include <memory>

namespace virel {

// The vault's local database, opened in <appSupport>/virel once the settings are loaded (restore from the sealed
// file, migration, integrity check). Torn down with VirelDatabase::dispose, which makes the last seal.
extern Provider<QFuture<std::shared_ptr<VirelDatabase>>> databaseProvider;

}  // namespace virel
