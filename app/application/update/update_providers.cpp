/*
 * Builds the update service from compiled-in values and the user's cache location. The version and
 * build functions feed the options, which are moved into the service along with its client.
 */
#include "app/application/update/update_providers.h"

#include "app/application/update/linux_update_handoff.h"
#include "app/core/http/cloud_endpoints.h"
#include "app/core/http/secure_http.h"

#include <QStandardPaths>

namespace virel {

QString runningVersion() { return QStringLiteral(VELMORA_VERSION); }
QString runningBuild() { return QStringLiteral(VELMORA_BUILD); }

Provider<std::shared_ptr<AppUpdateService>> appUpdateServiceProvider{
    "appUpdateServiceProvider", [](ProviderRef&) {
        // Runs before anything is built, so a refusal here leaves no client or service behind.
        SecureHttp::assertCloudTransportSafe();
        AppUpdateOptions options;
        options.cloudBase = CloudEndpoints::normalize();
        options.currentVersion = runningVersion();
        options.currentBuild = runningBuild();
        // Only the path is set here; the timeouts keep their defaults of 20, 45 and 45 seconds.
        options.updatesDir =
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/updates");
        options.handoff = std::make_shared<LinuxUpdateHandoff>();
        return std::make_shared<AppUpdateService>(SecureHttp::create({.forLargeDownload = true}), std::move(options));
    }};

}  // namespace virel
