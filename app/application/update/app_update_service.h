#pragma once

#include "app/application/update/app_update_info.h"
#include "app/application/update/update_handoff.h"
#include "app/core/async/cancel_source.h"
#include "app/core/async/worker.h"
#include "app/core/http/secure_http_client.h"
#include "app/core/paths/disk_space.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace virel {

// How a download reports its progress: the fraction done (0 to 1), the bytes received, the total, and the speed
// in bytes per second (none until the first speed window has closed).
using UpdateProgress =
    std::function<void(double fraction, qint64 received, qint64 total, std::optional<double> bytesPerSecond)>;

struct AppUpdateOptions {
    // The cloud base address, as CloudEndpoints::normalize() gives it.
    QString cloudBase;
    // The running program's version, and its build number as compiled (0 when it is no number).
    QString currentVersion;
    QString currentBuild;
    // The private folder that holds the downloaded packages (created 0700 on first use).
    QString updatesDir;
    std::shared_ptr<UpdateHandoff> handoff;
    std::shared_ptr<const FreeSpaceProbe> freeSpace;
    // A monotonic clock in milliseconds for the speed readout; a steady clock unless a test steps its own.
    std::function<qint64()> clockMs;
    std::chrono::milliseconds manifestHeadTimeout{20000};
    std::chrono::milliseconds downloadHeadTimeout{45000};
    // The longest a download may go without a byte: a stalled peer fails as a network failure.
    std::chrono::milliseconds downloadIdleTimeout{45000};
};

// Finds out from the cloud whether a newer build exists ("/v1/app/version?platform=linux") and downloads its
// package into the private updates folder: resumed from a partial file where the server allows it, bounded to
// the declared size, hashed while it is written (on a file worker, never the UI thread), and checked against
// the manifest's SHA-256; the platform's hand-off takes it from there. A complete, verified package is reused
// without a request. Size and digest failures delete the file; a cancel or a network failure keeps it for the
// next attempt to resume.
class AppUpdateService : public QObject {
    Q_OBJECT
  public:
    static constexpr qint64 kMaxPackageBytes = 209715200;  // 200 MiB
    static constexpr qint64 kSpaceReserve = 209715200;     // free beyond the package
    static constexpr qint64 kMaxManifestBytes = 1048576;
    static constexpr int kSpeedWindowMs = 400;

    AppUpdateService(std::unique_ptr<SecureHttpClient> client, AppUpdateOptions options, QObject* parent = nullptr);
    ~AppUpdateService() override;

    const AppUpdateOptions& options() const { return options_; }

    // Fails with VirelException code update_check_failed when the server answers with an error (also
    // "empty_response", "bad_response", "response_too_large", "http_" + status); with the decoder's or the
    // transport's error otherwise.
    QCoro::Task<AppUpdateInfo> check();

    // Downloads, verifies and hands off the package. isCancelled is asked before every received chunk; raising
    // cancelNow (when given) also ends a stalled transfer at once. Fails with the coded VirelExceptions
    // package_missing, insecure_update_url, download_failed, cancelled, size_mismatch, incomplete,
    // sha256_mismatch, DiskSpace's StateError, or a transport error.
    QCoro::Task<void> downloadAndInstall(AppUpdateInfo info, std::function<bool()> isCancelled,
                                         UpdateProgress onProgress, std::shared_ptr<CancelSource> cancelNow = {});

    // Where the package of that offer is kept: "velmora_update_" + build + the address's package extension.
    QString packagePath(const AppUpdateInfo& info) const;

    // The rules of the check, for the tests of their edge cases.
    static bool isNewerVersion(const QString& remote, const QString& local);
    static QString absoluteUrl(const QString& url, const QString& cloudBase);
    // ".deb", ".rpm", ".AppImage" or ".tar.gz" when the address's path ends with one, else empty.
    static QString packageExtension(const QString& url);

  private:
    QCoro::Task<QJsonObject> getJson(QUrl url);
    void assertSafePackage(const AppUpdateInfo& info) const;
    QCoro::Task<void> downloadResumable(qint64 start, QString file, std::function<bool()> isCancelled,
                                        UpdateProgress onProgress, AppUpdateInfo info,
                                        std::shared_ptr<CancelSource> cancelNow);

    std::unique_ptr<SecureHttpClient> client_;
    AppUpdateOptions options_;
    // The package file's reads and writes, in order.
    Worker files_;
};

}  // namespace virel
