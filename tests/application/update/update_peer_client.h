#pragma once

#include "app/core/http/secure_http_client.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace virel::test {

// The tests' side of the update peer that scripts/test starts (VIREL_TEST_UPDATE_URL, _CERT, _PIN): one scenario
// of its own per instance, so tests run side by side, scripted and read through the peer's control addresses.
class UpdatePeer {
  public:
    UpdatePeer();

    // The cloud base address of this scenario.
    QString base() const { return base_; }
    // A client of the update kind that trusts the peer's certificate and pins it.
    std::unique_ptr<SecureHttpClient> client() const;

    void setManifest(const QByteArray& body, int status = 200);
    void putFile(const QString& name, const QByteArray& data, const QStringList& modes = {QStringLiteral("normal")});
    void release();
    // What the scenario's addresses received: objects with path, query, range, accept, acceptEncoding.
    QJsonArray requests();
    // The requests for a file of the scenario.
    int fileRequests();

    static SecureHttpConfig config();

  private:
    void control(const QByteArray& verb, const QString& path, const QByteArray& body = {});

    QString peer_;
    QString base_;
    QString scenario_;
    std::unique_ptr<SecureHttpClient> control_;
};

}  // namespace virel::test
