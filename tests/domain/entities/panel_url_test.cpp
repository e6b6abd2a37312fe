#include "app/domain/entities/asset.h"

#include <gtest/gtest.h>

#include <optional>

namespace virel {
namespace {

TEST(PanelUrlTest, BuildsTheAddressOfAServerPanel) {
    const struct {
        std::optional<QString> host;
        std::optional<int> port;
        std::optional<QString> scheme;
        const char* url;
    } cases[] = {
        {"  panel.example.org \t", std::nullopt, std::nullopt, "https://panel.example.org:8888"},
        {"10.0.0.9", 7800, "http", "http://10.0.0.9:7800"},
        {"10.0.0.9", 7800, "https", "https://10.0.0.9:7800"},
        // Only the exact choice "http" selects plain HTTP.
        {"10.0.0.9", std::nullopt, "HTTP", "https://10.0.0.9:8888"},
        {"https://panel.example.org:9999/login", 1234, "http", "https://panel.example.org:9999/login"},
        {" http://10.0.0.9:8888 ", std::nullopt, std::nullopt, "http://10.0.0.9:8888"},
        // Capitals are not a scheme the panel address keeps, and the rest is then no host.
        {"HTTPS://panel", 8888, std::nullopt, ""},
        // Text that is no host gives no address: the port is never appended after a path, query or fragment.
        {"evil.com/@good", 8888, std::nullopt, ""},
        {"evil.com?x=1", 8888, std::nullopt, ""},
        {"evil.com#frag", 8888, std::nullopt, ""},
        {"user@evil.com", 8888, std::nullopt, ""},
        {"evil.com\\good", 8888, std::nullopt, ""},
        {"evil .com", 8888, std::nullopt, ""},
        {"panel.example.org", 7800, std::nullopt, "https://panel.example.org:7800"},
        {"192.168.1.20", 8888, "http", "http://192.168.1.20:8888"},
        {"", 8080, "http", "http://127.0.0.1:8080"},
        {std::nullopt, std::nullopt, std::nullopt, "https://127.0.0.1:8888"},
        {"   ", std::nullopt, "http", "http://127.0.0.1:8888"},
        // IPv6 literals stand in brackets, a zone escaped.
        {"fd00::5", 8888, std::nullopt, "https://[fd00::5]:8888"},
        {"::1", 7800, "http", "http://[::1]:7800"},
        {"fe80::1%eth0", 8888, std::nullopt, "https://[fe80::1%25eth0]:8888"},
        {"[fd00::5]", 8888, std::nullopt, "https://[fd00::5]:8888"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        Asset a;
        a.type = AssetType::baota;
        a.host = c.host;
        a.port = c.port;
        a.databaseName = c.scheme;
        EXPECT_EQ(baotaPanelUrl(a), QString::fromLatin1(c.url));
    }
}

}  // namespace
}  // namespace virel
