#pragma once

#include <QSet>
#include <QString>

namespace virel {

// The cloud base address (build setting VELMORA_CLOUD_URL) and the allow-list for update downloads.
class CloudEndpoints {
  public:
    // The built-in default address; it must stay https and equal the default of VELMORA_CLOUD_URL in the build.
    static QString builtInDefault();
    // The one host that may serve update packages over plain HTTP: the host of the built-in default.
    static const QSet<QString>& cleartextHosts();

    // The configured address trimmed, without one trailing "/", and with "https://" when it names no scheme.
    static QString normalize();
    static QString normalize(const QString& configured);

    // An http(s) URL on the cloud host (or a cleartext host) whose path holds neither ".." nor a backslash.
    // Parsed as a URL, so "https://cloud@evil.example/" is on evil.example.
    static bool isAllowedUpdateUrl(const QString& url);
    static bool isAllowedUpdateUrl(const QString& url, const QString& cloudBase);
    // A plain-http URL on a cleartext host.
    static bool isAllowedCleartextUrl(const QString& url);
};

}  // namespace virel
