#pragma once

#include "app/application/update/app_update_service.h"
#include "app/application/update/update_handoff.h"
#include "app/core/paths/disk_space.h"
#include "tests/application/update/update_peer_client.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace virel::test {

// A hand-off that only records what it was given.
class RecordingHandoff : public UpdateHandoff {
  public:
    QCoro::Task<void> handOff(QString package, AppUpdateInfo info) override {
        packages.push_back(package);
        infos.push_back(info);
        co_return;
    }
    std::vector<QString> packages;
    std::vector<AppUpdateInfo> infos;
};

class FixedFreeSpace : public FreeSpaceProbe {
  public:
    explicit FixedFreeSpace(qint64 bytes) : bytes_(bytes) {}
    std::optional<qint64> freeBytes(const QString&) const override { return bytes_; }

  private:
    qint64 bytes_;
};

// Deterministic package bytes of that size.
inline QByteArray packageBytes(qint64 size, char seed = 'a') {
    QByteArray data;
    data.reserve(size);
    for (qint64 i = 0; i < size; ++i) data.append(char(seed + (i * 7 + i / 251) % 26));
    return data;
}

inline QString sha256Of(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// A service over one peer scenario, running as version 1.4.9 build 100, with a recording hand-off, its updates
// folder in a folder of the test's own and a free-space answer the test chooses.
struct UpdateFixture {
    UpdatePeer peer;
    QTemporaryDir dir;
    std::shared_ptr<RecordingHandoff> handoff = std::make_shared<RecordingHandoff>();

    AppUpdateOptions options(qint64 freeBytes = qint64(1) << 40) const {
        AppUpdateOptions o;
        o.cloudBase = peer.base();
        o.currentVersion = QStringLiteral("1.4.9");
        o.currentBuild = QStringLiteral("100");
        o.updatesDir = dir.filePath(QStringLiteral("updates"));
        o.handoff = handoff;
        o.freeSpace = std::make_shared<FixedFreeSpace>(freeBytes);
        return o;
    }
    std::unique_ptr<AppUpdateService> service(AppUpdateOptions o) const {
        return std::make_unique<AppUpdateService>(peer.client(), std::move(o));
    }
    std::unique_ptr<AppUpdateService> service() const { return service(options()); }

    // The manifest offering the file under the scenario's files, at that build.
    QJsonObject offer(const QString& name, const QByteArray& data, qint64 build = 101) const {
        return QJsonObject{{QStringLiteral("available"), true},
                           {QStringLiteral("version"), QStringLiteral("1.5.0")},
                           {QStringLiteral("build"), double(build)},
                           {QStringLiteral("url"), QStringLiteral("files/") + name},
                           {QStringLiteral("sha256"), sha256Of(data)},
                           {QStringLiteral("size"), double(data.size())},
                           {QStringLiteral("notes"), QStringLiteral("Fixes")}};
    }
    void setManifest(const QJsonObject& manifest, int status = 200) {
        peer.setManifest(QJsonDocument(manifest).toJson(QJsonDocument::Compact), status);
    }
};

}  // namespace virel::test
