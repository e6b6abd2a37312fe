/*
 * Checks a downloaded package again and then shows it to the user. The recheck runs as a pool job
 * that returns a verdict number, and the coroutine turns that number into an exception or goes on
 * to the folder opener given at construction.
 */
#include "app/application/update/linux_update_handoff.h"

#include "app/application/update/update_package_digest.h"
#include "app/core/async/cpu_pool.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>

#include <qcoro/qcorofuture.h>

namespace virel {

LinuxUpdateHandoff::LinuxUpdateHandoff(FolderOpener openFolder)
    : openFolder_(openFolder ? std::move(openFolder)
                             : FolderOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); })) {}

QCoro::Task<void> LinuxUpdateHandoff::handOff(QString package, AppUpdateInfo info) {
    // 0: as downloaded; 1: another size; 2: another digest. The file is deleted in the last two cases.
    auto recheck = [package, size = info.size, sha256 = info.sha256] {
        // The size is compared first, so a wrong size spares hashing the whole file. A package
        // that has vanished reads as size 0, and one that can't be read gets verdict 2.
        const int verdict = QFileInfo(package).size() != size ? 1 : !sha256Matches(package, sha256) ? 2 : 0;
        if (verdict != 0) QFile::remove(package);
        return verdict;
    };
    QFuture<int> checking = runOnPool(std::move(recheck));
    const int verdict = co_await checking;
    if (verdict == 1) throw VirelException(QStringLiteral("下载大小异常"), QStringLiteral("size_mismatch"));
    if (verdict == 2) throw VirelException(QStringLiteral("校验失败，已删除损坏包"), QStringLiteral("sha256_mismatch"));

    const QString folder = QFileInfo(package).absolutePath();
    // A failure here leaves the verified package on disk, and the message names the folder so the
    // user can still find it.
    if (!openFolder_(QUrl::fromLocalFile(folder))) {
        throw VirelException(QStringLiteral("安装包已校验，但无法打开文件夹：") + folder);
    }
    logInfo(QStringLiteral("Update package verified; folder opened: ") + folder);
}

}  // namespace virel
