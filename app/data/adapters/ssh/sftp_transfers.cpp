#include "app/data/adapters/ssh/sftp_transfers.h"

#include "app/core/async/worker.h"

#include "app/core/paths/sftp_path.h"
#include "app/data/adapters/ssh/sftp_pipelined_reader.h"
#include "app/data/adapters/ssh/ssh_errors.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <exception>
#include <limits>

namespace virel {
namespace {

// Reads in flight during a download (2 MiB): enough to keep a fast link busy. OpenSSH answers reads of up to
// 255 KiB; a server that answers less makes the reader ask for less.
constexpr std::uint32_t kReadRequestBytes = 64 * 1024;
constexpr int kReadsInFlight = 32;
// Bytes handed to the UI thread per chunk (a chunk ends with its pipeline empty, so it holds several rounds
// of reads), and chunks queued ahead on the connection's thread, so that it reads on while the sink takes one.
constexpr qsizetype kDownloadChunkBytes = 4 * 1024 * 1024;
constexpr int kChunksAhead = 2;

VirelException tooLarge(const char* message) {
    return VirelException(QString::fromUtf8(message), QStringLiteral("file_too_large"));
}

// A remote file open for one transfer; the pointers are used on the connection's thread only.
struct RemoteFile {
    sftp_file file = nullptr;
    std::unique_ptr<SftpPipelinedReader> reader;
};

struct ReadBatch {
    QByteArray data;
    bool end = false;
};

// Closes the file after collecting the replies still in flight. Returns sftp_close's result.
int closeRemote(SftpChannelState& state, RemoteFile& remote) {
    if (!remote.file) return SSH_OK;
    if (remote.reader) remote.reader->drain();
    remote.reader.reset();
    // A connection closed mid-transfer already freed the file with the channel.
    if (!state.files.contains(remote.file)) {
        remote.file = nullptr;
        return SSH_OK;
    }
    const int rc = state.closeFile(remote.file);
    remote.file = nullptr;
    return rc;
}

QFuture<ReadBatch> readBatch(SftpChannel& sftp, std::shared_ptr<RemoteFile> remote,
                             std::shared_ptr<SftpTransferTask> task) {
    return sftp.run([remote, task](SftpChannelState&) {
        ReadBatch batch;
        batch.data = remote->reader->next(kDownloadChunkBytes, [&task] { return task->cancelRequested.load(); });
        batch.end = remote->reader->atEnd();
        return batch;
    });
}

// Jobs of the transfer's file thread.
std::function<void()> sinkJob(const SftpByteSink& sink, const QByteArray& chunk) {
    return [sink, chunk] { sink(chunk); };
}

std::function<QByteArray()> sourceJob(const SftpByteSource& source, qint64 maxBytes) {
    return [source, maxBytes] { return source(maxBytes); };
}

QCoro::Task<void> yieldToEventLoop() {
    QCoro::Task<void> turn = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(turn);
}

}  // namespace

QCoro::Task<void> sftpDownload(std::shared_ptr<SftpChannel> sftp, QString remotePath, SftpByteSink sink,
                               std::function<void()> onProgress, std::shared_ptr<SftpTransferTask> task) {
    const QString path = SftpPath::normalize(remotePath);
    auto remote = std::make_shared<RemoteFile>();
    QFuture<qint64> opened = sftp->run([remote, path](SftpChannelState& state) -> qint64 {
        const QByteArray encoded = path.toUtf8();
        sftp_file file = sftp_open(state.sftp, encoded.constData(), O_RDONLY, 0);
        if (!file) throw sftpError(state.sftp, QStringLiteral("SFTP open"), path);
        state.track(file);
        remote->file = file;
        sftp_attributes attrs = sftp_fstat(file);
        if (!attrs) {
            VirelException error = sftpError(state.sftp, QStringLiteral("SFTP stat"), path);
            closeRemote(state, *remote);
            throw error;
        }
        const qint64 reported = (attrs->flags & SSH_FILEXFER_ATTR_SIZE) ? static_cast<qint64>(attrs->size) : 0;
        sftp_attributes_free(attrs);
        remote->reader = std::make_unique<SftpPipelinedReader>(file, kReadRequestBytes, kReadsInFlight);
        return reported < 0 ? std::numeric_limits<qint64>::max() : reported;
    });
    const qint64 size = co_await opened;

    std::exception_ptr failure;
    try {
        if (size > kMaxSftpTransferBytes) throw tooLarge("文件过大（>1024 MB），已拒绝下载");
        task->totalBytes = size;
        // The local file is written on a thread of its own while the connection's thread reads ahead.
        auto files = std::make_shared<Worker>(QStringLiteral("sftp-file"));
        std::deque<QFuture<ReadBatch>> pending;
        for (int i = 0; i < kChunksAhead; ++i) pending.push_back(readBatch(*sftp, remote, task));
        for (;;) {
            QFuture<ReadBatch> first = pending.front();
            pending.pop_front();
            ReadBatch batch = co_await first;
            if (batch.data.isEmpty() && batch.end) break;
            if (task->cancelRequested) throw cancelledError(QStringLiteral("已取消下载"));
            if (!batch.end) pending.push_back(readBatch(*sftp, remote, task));
            if (batch.data.isEmpty()) continue;
            const qint64 total = task->bytesDone + batch.data.size();
            if (total > kMaxSftpTransferBytes) throw tooLarge("下载超过大小上限，已中止");
            QFuture<void> written = files->submit(sinkJob(sink, batch.data));
            co_await written;
            remote->reader->recycle(std::move(batch.data));
            task->bytesDone = total;
            if (*task->totalBytes > 0) {
                task->progress =
                    std::clamp(static_cast<double>(total) / static_cast<double>(*task->totalBytes), 0.0, 1.0);
            }
            if (onProgress) onProgress();
            co_await yieldToEventLoop();
            if (batch.end) break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        QFuture<void> closed = sftp->run([remote](SftpChannelState& state) { closeRemote(state, *remote); });
        co_await closed;
    } catch (...) {
        // A closed connection has already freed the file.
    }
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> sftpUpload(std::shared_ptr<SftpChannel> sftp, QString remotePath, SftpByteSource source,
                             std::function<void()> onProgress, std::shared_ptr<SftpTransferTask> task,
                             std::optional<qint64> size) {
    const QString path = SftpPath::normalize(remotePath);
    if (size && *size > kMaxSftpTransferBytes) throw tooLarge("文件过大（>1024 MB），已拒绝上传");
    auto remote = std::make_shared<RemoteFile>();
    QFuture<qint64> opened = sftp->run([remote, path](SftpChannelState& state) -> qint64 {
        const QByteArray encoded = path.toUtf8();
        // 0666 leaves the permissions to the server's umask, as for any file it creates.
        sftp_file file = sftp_open(state.sftp, encoded.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (!file) throw sftpError(state.sftp, QStringLiteral("SFTP open"), path);
        state.track(file);
        remote->file = file;
        return static_cast<qint64>(state.maxWrite);
    });
    const qint64 maxWrite = co_await opened;
    task->totalBytes = size;

    std::exception_ptr failure;
    try {
        // The local file is read on a thread of its own while the connection's thread writes.
        auto files = std::make_shared<Worker>(QStringLiteral("sftp-file"));
        qint64 offset = 0;
        QFuture<QByteArray> firstRead = files->submit(sourceJob(source, maxWrite));
        QByteArray next = co_await firstRead;
        while (!next.isEmpty()) {
            QByteArray chunk = std::move(next);
            if (task->cancelRequested) throw cancelledError(QStringLiteral("已取消上传"));
            const qint64 total = offset + chunk.size();
            if (total > kMaxSftpTransferBytes) throw tooLarge("上传超过大小上限，已中止");
            QFuture<void> written = sftp->run([remote, path, chunk, offset](SftpChannelState& state) {
                sftp_seek64(remote->file, static_cast<uint64_t>(offset));
                const qint64 limit = static_cast<qint64>(state.maxWrite);
                for (qint64 done = 0; done < chunk.size();) {
                    const qint64 piece = std::min(limit, chunk.size() - done);
                    const ssize_t n = sftp_write(remote->file, chunk.constData() + done, static_cast<size_t>(piece));
                    if (n <= 0) throw sftpError(state.sftp, QStringLiteral("SFTP write"), path);
                    done += n;
                }
            });
            // The source is read while the connection's thread writes.
            QFuture<QByteArray> read = files->submit(sourceJob(source, maxWrite));
            std::exception_ptr readFailure;
            try {
                next = co_await read;
            } catch (...) {
                readFailure = std::current_exception();
            }
            co_await written;
            if (readFailure) std::rethrow_exception(readFailure);
            task->bytesDone = total;
            if (!task->totalBytes || *task->totalBytes < 1) {
                task->progress = 0.5;
            } else {
                task->progress =
                    std::clamp(static_cast<double>(total) / static_cast<double>(*task->totalBytes), 0.0, 1.0);
            }
            if (onProgress) onProgress();
            co_await yieldToEventLoop();
            offset = total;
        }
        task->progress = 1.0;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        QFuture<void> closed = sftp->run([remote, path](SftpChannelState& state) {
            // The server may report a failed write only when the file is closed (a full disk).
            if (closeRemote(state, *remote) != SSH_OK) throw sftpError(state.sftp, QStringLiteral("SFTP close"), path);
        });
        co_await closed;
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace virel
