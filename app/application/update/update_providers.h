#pragma once

#include "app/application/update/app_update_service.h"
#include "app/core/di/provider_container.h"

#include <memory>

namespace virel {

// The running program's version and build number as compiled (VELMORA_VERSION, VELMORA_BUILD).
QString runningVersion();
QString runningBuild();

// The update service with an HTTP client of its own for large downloads, the build's cloud address, the
// private folder "updates" in the cache location, and the Linux hand-off. Building it first checks that the
// cloud transport is HTTPS.
extern Provider<std::shared_ptr<AppUpdateService>> appUpdateServiceProvider;

}  // namespace virel
