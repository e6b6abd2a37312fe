#pragma once

#include "app/core/http/secure_http_client.h"

#include <QSet>
#include <QString>
#include <QStringView>

#include <memory>

namespace virel {

struct SecureHttpOptions {
    bool forLargeDownload = false;
};

// Makes the HTTP clients of the cloud services and checks the cloud transport at start-up.
class SecureHttp {
  public:
    using Options = SecureHttpOptions;

    // A client with the build's certificate pins and the standard time-outs: the cloud sync service uses the
    // default, the update service the large-download form.
    static std::unique_ptr<SecureHttpClient> create(Options options = {});
    static SecureHttpConfig configFor(Options options);

    // Fails with StateError "VELMORA_CLOUD_URL must use HTTPS in release" unless the cloud base address is https.
    static void assertCloudTransportSafe();
    // The same check for a configured address (as VELMORA_CLOUD_URL would be written).
    static void assertCloudTransportSafe(const QString& configuredUrl);

    // The build's pins (VELMORA_CLOUD_PINS).
    static QSet<QString> pins();
    // A comma-separated list: each entry trimmed, empty ones dropped, the rest lower-cased.
    static QSet<QString> parsePins(QStringView list);
};

}  // namespace virel
