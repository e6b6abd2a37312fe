/*
 * Table-driven checks of how cloud addresses are normalized and which URLs pass the transport and
 * download rules. The inputs are plain strings and nothing is sent over the network. The two
 * download checks differ in purpose: one accepts hosts for updates over http or https, the other
 * accepts a single host over http alone. Loops print the failing row's URL, since the
 * expectation's line is the same for all of them.
 */
#include "app/core/http/cloud_endpoints.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/http/secure_http.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

TEST(CloudEndpoints, NormalizeAddsHttpsAndDropsOneTrailingSlash) {
    const std::pair<const char*, const char*> rows[] = {
        {"https://cloud.example.com", "https://cloud.example.com"},
        {"  https://cloud.example.com/  ", "https://cloud.example.com"},
        {"https://cloud.example.com//", "https://cloud.example.com/"},
        {"cloud.example.com", "https://cloud.example.com"},
        {"cloud.example.com:8443/api/", "https://cloud.example.com:8443/api"},
        {"http://cloud.example.com", "http://cloud.example.com"},
    };
    for (const auto& [in, out] : rows) EXPECT_EQ(CloudEndpoints::normalize(QString::fromUtf8(in)), out) << in;
}

TEST(CloudEndpoints, TheBuildsAddressIsHttpsAndPassesTheTransportCheck) {
    EXPECT_TRUE(CloudEndpoints::builtInDefault().startsWith(QLatin1String("https://")));
    EXPECT_TRUE(CloudEndpoints::normalize().startsWith(QLatin1String("https://")));
    // Called without an address, it checks the one the build is configured with.
    EXPECT_NO_THROW(SecureHttp::assertCloudTransportSafe());
    EXPECT_EQ(CloudEndpoints::cleartextHosts(), QSet<QString>{QStringLiteral("cloud.velmora.app")});
}

TEST(CloudEndpoints, TransportCheckRefusesPlainHttp) {
    // Turns the refusal into text so that both outcomes compare as strings. Another exception type
    // is not caught here and fails the test.
    const auto check = [](const char* url) {
        try {
            SecureHttp::assertCloudTransportSafe(QString::fromUtf8(url));
        } catch (const StateError& e) {
            return e.text();
        }
        return QStringLiteral("ok");
    };
    EXPECT_EQ(check("https://cloud.example.com/"), QStringLiteral("ok"));
    EXPECT_EQ(check("cloud.example.com"), QStringLiteral("ok"));  // no scheme: https
    // The leading blank must not hide the scheme: the address is still seen as http and refused.
    EXPECT_EQ(check(" http://cloud.example.com"),
              QStringLiteral("Bad state: VELMORA_CLOUD_URL must use HTTPS in release"));
}

TEST(CloudEndpoints, UpdateUrlAllowList) {
    // Mixed case on purpose: the base's host has to match the lower-case hosts in the rows.
    const QString base = QStringLiteral("https://Updates.Example.com");
    // Only the host is matched against the base, so another port or http passes. What precedes an
    // "@" is user info, which makes evil.example the host of that row. Parent steps and
    // backslashes are refused both plain and percent-encoded (%2e%2e, %5c), even on an allowed
    // host, as are other schemes, a missing host and a missing scheme.
    const std::pair<const char*, bool> rows[] = {
        {"https://updates.example.com/releases/virel-1.2.exe", true},
        {"  https://UPDATES.example.com/a.exe  ", true},
        {"http://updates.example.com/a.exe", true},
        {"https://updates.example.com:8443/a.exe", true},
        {"https://cloud.velmora.app/a.exe", true},  // the cleartext host
        {"http://cloud.velmora.app/a.exe", true},
        {"https://CLOUD.velmora.app/a.exe", true},  // hosts parse lower-cased
        {"https://updates.example.com@evil.example/a.exe", false},
        {"https://evil.example/updates.example.com/a.exe", false},
        {"https://updates.example.com.evil.example/a.exe", false},
        {"https://updates.example.com/../a.exe", false},
        {"https://updates.example.com/a/%2e%2e/b.exe", false},
        {"https://updates.example.com/a\\b.exe", false},
        {"https://updates.example.com/a%5cb.exe", false},
        {"ftp://updates.example.com/a.exe", false},
        {"file:///etc/passwd", false},
        {"https:///a.exe", false},
        {"updates.example.com/a.exe", false},
        {"", false},
        {"https://upd ates.example.com/a.exe", false},
    };
    for (const auto& [url, allowed] : rows) {
        EXPECT_EQ(CloudEndpoints::isAllowedUpdateUrl(QString::fromUtf8(url), base), allowed) << url;
    }
    // An unparsable base leaves only the cleartext host.
    EXPECT_FALSE(
        CloudEndpoints::isAllowedUpdateUrl(QStringLiteral("https://updates.example.com/a"), QStringLiteral("")));
    EXPECT_TRUE(CloudEndpoints::isAllowedUpdateUrl(QStringLiteral("https://cloud.velmora.app/a"), QStringLiteral("")));
}

TEST(CloudEndpoints, CleartextOnlyForTheCleartextHostOverHttp) {
    // The https row is refused here although the update list accepts that host over https: this
    // check answers whether plain http may be used, not whether the host is known.
    const std::pair<const char*, bool> rows[] = {
        {"http://cloud.velmora.app/virel-1.2.exe", true},
        {" http://cloud.velmora.app/x ", true},
        {"https://cloud.velmora.app/x", false},
        {"http://updates.example.com/x", false},
        {"http://cloud.velmora.app@evil.example/x", false},
        {"http://cloud.velmora.app.evil.example/x", false},
    };
    for (const auto& [url, allowed] : rows) {
        EXPECT_EQ(CloudEndpoints::isAllowedCleartextUrl(QString::fromUtf8(url)), allowed) << url;
    }
}

}  // namespace
}  // namespace virel
