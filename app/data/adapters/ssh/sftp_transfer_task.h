#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace virel {

enum class SftpTransferKind { upload, download };

enum class SftpTransferStatus { queued, running, done, failed, cancelled };

// One queued transfer, shared between the transfer screen and the running upload or download. Every field but
// cancelRequested is read and written on the UI thread only; cancelRequested may be raised from anywhere and
// the transfer also sees it between the reads of a batch on the connection's thread.
struct SftpTransferTask {
    SftpTransferTask(SftpTransferKind kind, QString name, QString remotePath);
    SftpTransferTask(const SftpTransferTask&) = delete;
    SftpTransferTask& operator=(const SftpTransferTask&) = delete;

    static std::shared_ptr<SftpTransferTask> create(SftpTransferKind kind, QString name, QString remotePath) {
        return std::make_shared<SftpTransferTask>(kind, std::move(name), std::move(remotePath));
    }

    // A new random (version 4) UUID.
    const QString id;
    const SftpTransferKind kind;
    const QString name;
    const QString remotePath;
    // Written by the transfer screen only.
    SftpTransferStatus status = SftpTransferStatus::queued;
    // 0..1; the screen sets 1.0 when a transfer succeeds.
    double progress = 0;
    qint64 bytesDone = 0;
    // Set once by the transfer before its first chunk; none while unknown.
    std::optional<qint64> totalBytes;
    std::atomic<bool> cancelRequested{false};
};

}  // namespace virel
