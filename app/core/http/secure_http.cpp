/*
 * Turns the build settings for pins, test CA and cloud address into client configurations and a
 * start-up check. The parsing and the check take their input as arguments, and thin overloads pass
 * in the build values.
 */
#include "app/core/http/secure_http.h"

#include "app/core/errors/virel_exception.h"
#include "app/core/http/cloud_endpoints.h"

// The build refuses a test CA in its release types; this catches a release compiled another way.
#ifdef NDEBUG
static_assert(sizeof(VELMORA_TEST_CA_FILE) == 1, "VELMORA_TEST_CA_FILE is for test builds only");
#endif

namespace virel {

QSet<QString> SecureHttp::parsePins(QStringView list) {
    QSet<QString> pins;
    for (QStringView entry : list.split(QLatin1Char(','))) {
        // Lower case matters because the client looks up a lower-case hex digest. " AB12,,cd34 "
        // gives "ab12" and "cd34".
        const QString pin = entry.trimmed().toString().toLower();
        if (!pin.isEmpty()) pins.insert(pin);
    }
    return pins;
}

QSet<QString> SecureHttp::pins() { return parsePins(QStringLiteral(VELMORA_CLOUD_PINS)); }

SecureHttpConfig SecureHttp::configFor(Options options) {
    // connectTimeout is not set here, so it keeps the struct's 20-second default.
    SecureHttpConfig config;
    config.forLargeDownload = options.forLargeDownload;
    // An empty set turns pinning off in the client.
    config.pins = pins();
    config.trustAnchorFile = QStringLiteral(VELMORA_TEST_CA_FILE);
    return config;
}

std::unique_ptr<SecureHttpClient> SecureHttp::create(Options options) {
    return std::make_unique<SecureHttpClient>(configFor(options));
}

void SecureHttp::assertCloudTransportSafe() { assertCloudTransportSafe(QStringLiteral(VELMORA_CLOUD_URL)); }

void SecureHttp::assertCloudTransportSafe(const QString& configuredUrl) {
    if (!CloudEndpoints::normalize(configuredUrl).startsWith(QLatin1String("https://"))) {
        throw StateError(QStringLiteral("VELMORA_CLOUD_URL must use HTTPS in release"));
    }
}

}  // namespace virel
