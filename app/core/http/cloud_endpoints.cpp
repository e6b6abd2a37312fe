/*
 * Normalises the configured cloud address and decides which URLs are acceptable for updates. The
 * URL checks parse the text first and then compare its parts, so a lookalike prefix in the raw
 * string decides nothing. Overloads without a base or configured address fall back to the build
 * setting.
 */
#include "app/core/http/cloud_endpoints.h"

#include <QUrl>

namespace virel {
namespace {

// Keep in step with the default of VELMORA_CLOUD_URL in the top-level CMakeLists.txt.
constexpr char kBuiltInDefault[] = "https://cloud.velmora.app";

// Trimmed text that parses as an absolute URL, or an invalid QUrl.
QUrl parse(const QString& text) {
    // Strict mode rejects malformed text instead of repairing it. "host.example/a" has no scheme,
    // counts as relative and comes back invalid.
    QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) return {};
    return url;
}

}  // namespace

QString CloudEndpoints::builtInDefault() { return QString::fromLatin1(kBuiltInDefault); }

const QSet<QString>& CloudEndpoints::cleartextHosts() {
    static const QSet<QString> hosts{QUrl(builtInDefault()).host()};
    return hosts;
}

QString CloudEndpoints::normalize() { return normalize(QStringLiteral(VELMORA_CLOUD_URL)); }

QString CloudEndpoints::normalize(const QString& configured) {
    QString url = configured.trimmed();
    if (url.endsWith(QLatin1Char('/'))) url.chop(1);
    if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://"))) {
        url.prepend(QLatin1String("https://"));
    }
    return url;
}

bool CloudEndpoints::isAllowedUpdateUrl(const QString& url) { return isAllowedUpdateUrl(url, normalize()); }

bool CloudEndpoints::isAllowedUpdateUrl(const QString& text, const QString& cloudBase) {
    const QUrl url = parse(text);
    if (!url.isValid()) return false;
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) return false;
    if (url.host().isEmpty()) return false;
    // Decoded, so that "%2e%2e" and "%5c" count too.
    const QString path = url.path(QUrl::FullyDecoded);
    if (path.contains(QLatin1String("..")) || path.contains(QLatin1Char('\\'))) return false;
    const QUrl base = parse(cloudBase);
    // A base that doesn't parse or has no host matches nothing, which leaves the decision to the
    // cleartext hosts.
    if (base.isValid() && !base.host().isEmpty() && url.host().compare(base.host(), Qt::CaseInsensitive) == 0) {
        return true;
    }
    // QUrl lower-cases hosts while parsing, so an exact set lookup is enough.
    return cleartextHosts().contains(url.host());
}

bool CloudEndpoints::isAllowedCleartextUrl(const QString& text) {
    const QUrl url = parse(text);
    return url.isValid() && url.scheme() == QLatin1String("http") && cleartextHosts().contains(url.host());
}

}  // namespace virel
