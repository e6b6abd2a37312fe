#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace virel {

// Where the free space of a volume comes from; tests give their own.
class FreeSpaceProbe {
  public:
    virtual ~FreeSpaceProbe() = default;
    // The bytes this user may still write on the volume that holds the absolute path (which may not exist
    // yet), or nothing when that cannot be found out. May block: it runs off the UI thread.
    virtual std::optional<qint64> freeBytes(const QString& absolutePath) const = 0;
};

// The file system's own answer (QStorageInfo).
std::shared_ptr<const FreeSpaceProbe> systemFreeSpaceProbe();

// Refuses to start a large local write (download, backup export, update package) on a nearly full volume.
class DiskSpace {
  public:
    static constexpr qint64 defaultReserve = 209715200;  // 200 MiB

    // Nothing when the free space cannot be found out.
    static QCoro::Task<std::optional<qint64>> freeBytesFor(const QString& path);
    static QCoro::Task<std::optional<qint64>> freeBytesFor(QString path, std::shared_ptr<const FreeSpaceProbe> probe);

    // Completes when at least minBytes are free or the free space cannot be found out; fails otherwise with
    // StateError "磁盘空间不足（剩余 F MB，需要 ≥ R MB）".
    static QCoro::Task<void> assertWritable(const QString& path, qint64 minBytes = defaultReserve);
    static QCoro::Task<void> assertWritable(QString path, qint64 minBytes, std::shared_ptr<const FreeSpaceProbe> probe);
};

}  // namespace virel
