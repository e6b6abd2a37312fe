#pragma once

#include "app/data/adapters/ssh/sftp_byte_streams.h"
#include "app/data/adapters/ssh/sftp_channel.h"
#include "app/data/adapters/ssh/sftp_transfer_task.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace virel {

// Files over this size are neither downloaded nor uploaded.
inline constexpr qint64 kMaxSftpTransferBytes = 1073741824;

// Streams the remote file into the sink chunk by chunk, updating the task and calling onProgress (on the UI
// thread) after each. The sink runs on a file thread of the transfer's own, so a slow disk never stalls the
// window, while the connection's thread reads the next chunk. Refuses files over 1 GiB; a raised
// task.cancelRequested ends it with code cancelled before the next chunk reaches the sink. The sink is neither
// flushed nor closed here.
QCoro::Task<void> sftpDownload(std::shared_ptr<SftpChannel> sftp, QString remotePath, SftpByteSink sink,
                               std::function<void()> onProgress, std::shared_ptr<SftpTransferTask> task);

// Streams the source (read on the transfer's file thread while the connection's thread writes the previous
// chunk) into the remote file, created or truncated. size, when known, is checked against the cap before
// anything is opened. A cancelled or failed upload leaves the partial remote file in place.
QCoro::Task<void> sftpUpload(std::shared_ptr<SftpChannel> sftp, QString remotePath, SftpByteSource source,
                             std::function<void()> onProgress, std::shared_ptr<SftpTransferTask> task,
                             std::optional<qint64> size);

}  // namespace virel
