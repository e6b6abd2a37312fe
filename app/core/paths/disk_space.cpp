/*
 * Finds out how much space is left on the volume that will hold a path, and fails when that is
 * below a minimum. assertWritable awaits freeBytesFor, which makes the path absolute and runs the
 * probe on the CPU pool; the overloads without a probe use the system's. An unknown amount travels
 * as an empty optional and lets the write go ahead.
 */
#include "app/core/paths/disk_space.h"

#include "app/core/async/cpu_pool.h"
#include "app/core/errors/virel_exception.h"

#include <QFileInfo>
#include <QStorageInfo>

#include <qcoro/qcorofuture.h>

namespace virel {

namespace {

class StorageInfoProbe final : public FreeSpaceProbe {
  public:
    std::optional<qint64> freeBytes(const QString& absolutePath) const override {
        // A target file usually does not exist yet: ask about the nearest folder that does.
        QString p = absolutePath;
        // For /data/new/a.zip with only /data present, this tries /data/new and then stops at
        // /data. The root is its own parent, which ends the search when nothing exists.
        while (!QFileInfo::exists(p)) {
            const QString parent = QFileInfo(p).absolutePath();
            if (parent == p) return std::nullopt;
            p = parent;
        }
        const QStorageInfo info(p);
        if (!info.isValid() || !info.isReady()) return std::nullopt;
        const qint64 available = info.bytesAvailable();
        if (available < 0) return std::nullopt;
        return available;
    }
};

qint64 roundedMiB(qint64 bytes) { return qRound64(double(bytes) / 1048576.0); }

}  // namespace

std::shared_ptr<const FreeSpaceProbe> systemFreeSpaceProbe() {
    static const auto probe = std::make_shared<const StorageInfoProbe>();
    return probe;
}

// Not a coroutine itself: it copies the path into the by-value parameter of the other overload, so
// the task does not depend on the caller's string.
QCoro::Task<std::optional<qint64>> DiskSpace::freeBytesFor(const QString& path) {
    return freeBytesFor(path, systemFreeSpaceProbe());
}

QCoro::Task<void> DiskSpace::assertWritable(const QString& path, qint64 minBytes) {
    return assertWritable(path, minBytes, systemFreeSpaceProbe());
}

QCoro::Task<std::optional<qint64>> DiskSpace::freeBytesFor(QString path, std::shared_ptr<const FreeSpaceProbe> probe) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // A stalled network mount must not freeze the window.
    auto ask = [probe, absolute]() -> std::optional<qint64> {
        try {
            return probe->freeBytes(absolute);
        } catch (...) {
            // A probe that throws counts as one that does not know.
            return std::nullopt;
        }
    };
    QFuture<std::optional<qint64>> asking = runOnPool(std::move(ask));
    const std::optional<qint64> free = co_await asking;
    co_return free;
}

QCoro::Task<void> DiskSpace::assertWritable(QString path, qint64 minBytes,
                                            std::shared_ptr<const FreeSpaceProbe> probe) {
    QCoro::Task<std::optional<qint64>> asking = freeBytesFor(std::move(path), std::move(probe));
    const std::optional<qint64> free = co_await std::move(asking);
    // Exactly minBytes free is enough.
    if (!free || *free >= minBytes) co_return;
    throw StateError(QStringLiteral("磁盘空间不足（剩余 ") + QString::number(roundedMiB(*free)) +
                     QStringLiteral(" MB，需要 ≥ ") + QString::number(roundedMiB(minBytes)) + QStringLiteral(" MB）"));
}

}  // namespace virel
