#pragma once

#include "app/core/http/secure_http_client.h"
#include "tests/support/coro.h"

#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace virel::test {

// The sync peer that the test script starts (scripts/lib/servers/sync_peer.sh): its address, and a client that
// trusts its certificate and pins it, as a test build with VELMORA_TEST_CA_FILE and the pin would.
inline QString syncPeerUrl() { return qEnvironmentVariable("VIREL_TEST_SYNC_URL"); }

inline SecureHttpConfig syncPeerConfig(QSet<QString> pins = {qEnvironmentVariable("VIREL_TEST_SYNC_PIN")}) {
    SecureHttpConfig config;
    config.trustAnchorFile = qEnvironmentVariable("VIREL_TEST_SYNC_CERT");
    config.pins = std::move(pins);
    return config;
}

// The peer's control side for one bearer token of a test's own (the peer keeps one vault per token).
class SyncPeerControl {
  public:
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);

    nlohmann::ordered_json call(const QString& path, const std::optional<nlohmann::ordered_json>& body = std::nullopt) {
        QNetworkRequest request(QUrl(syncPeerUrl() + path));
        request.setRawHeader("authorization", "Bearer " + token.toUtf8());
        const HttpResponse response = await(client_->fetch(
            request, body ? "POST" : "GET", body ? QByteArray::fromStdString(body->dump()) : QByteArray()));
        return nlohmann::ordered_json::parse(response.body.toStdString());
    }
    // The next answer of /v1/sync under the token, as sync_peer.py reads it.
    void scriptNext(const nlohmann::ordered_json& answer) { call(QStringLiteral("/control/next"), answer); }
    nlohmann::ordered_json requests() { return call(QStringLiteral("/control/requests")); }

  private:
    std::unique_ptr<SecureHttpClient> client_ = std::make_unique<SecureHttpClient>(syncPeerConfig());
};

}  // namespace virel::test
