/*
 * Scripts one scenario on the update peer over HTTP and reads back what it received. A random id
 * keeps scenarios apart and goes into both the base address for the code under test and the
 * control addresses used here. Each call awaits the peer's response, so a scripted step has been
 * answered before the test goes on.
 */
#include "tests/application/update/update_peer_client.h"

#include "tests/support/coro.h"
#include "tests/support/require_env.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <gtest/gtest.h>

namespace virel::test {

SecureHttpConfig UpdatePeer::config() {
    SecureHttpConfig c;
    c.forLargeDownload = true;
    c.pins = {requireEnv("VIREL_TEST_UPDATE_PIN")};
    c.trustAnchorFile = requireEnv("VIREL_TEST_UPDATE_CERT");
    return c;
}

// Members are initialised in declared order, which puts base_ before scenario_; base_ is therefore
// filled in the body, once the id exists.
UpdatePeer::UpdatePeer()
    : peer_(requireEnv("VIREL_TEST_UPDATE_URL")),
      scenario_(QUuid::createUuid().toString(QUuid::Id128)),
      control_(std::make_unique<SecureHttpClient>(config())) {
    base_ = peer_ + QStringLiteral("/s/") + scenario_;
}

std::unique_ptr<SecureHttpClient> UpdatePeer::client() const { return std::make_unique<SecureHttpClient>(config()); }

void UpdatePeer::control(const QByteArray& verb, const QString& path, const QByteArray& body) {
    QNetworkRequest request(QUrl(peer_ + QStringLiteral("/control/") + scenario_ + path));
    const HttpResponse response = await(control_->fetch(std::move(request), verb, body));
    // ASSERT_LT returns from this method alone: a refused step marks the test as failed, but the
    // caller carries on.
    ASSERT_LT(response.status, 300) << path.toStdString();
}

void UpdatePeer::setManifest(const QByteArray& body, int status) {
    control("PUT", QStringLiteral("/manifest?status=%1").arg(status), body);
}

void UpdatePeer::putFile(const QString& name, const QByteArray& data, const QStringList& modes) {
    // The modes travel as one comma-separated value; the default list gives "?modes=normal".
    control("PUT", QStringLiteral("/files/") + name + QStringLiteral("?modes=") + modes.join(QLatin1Char(',')), data);
}

void UpdatePeer::release() { control("POST", QStringLiteral("/release"), "go"); }

QJsonArray UpdatePeer::requests() {
    QNetworkRequest request(QUrl(peer_ + QStringLiteral("/control/") + scenario_ + QStringLiteral("/requests")));
    const HttpResponse response = await(control_->fetch(std::move(request)));
    return QJsonDocument::fromJson(response.body).array();
}

int UpdatePeer::fileRequests() {
    int n = 0;
    for (const QJsonValue& r : requests()) {
        n += r.toObject().value(QStringLiteral("path")).toString().startsWith(QLatin1String("/files/")) ? 1 : 0;
    }
    return n;
}

}  // namespace virel::test
