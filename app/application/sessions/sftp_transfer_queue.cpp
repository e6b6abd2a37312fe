/*
 * Moves files over one SFTP channel, as coroutines started from a list of tasks. addUpload() and
 * addDownload() record a task and its input; a later pump() takes the input out and starts a run,
 * and finish() notes the result, frees the slot and pumps again. A task that has ended stays in
 * the list, and counts towards the limit, until releaseFinished() drops it. Each run carries its
 * own copies of the channel, worker and file steps and reaches the queue only through a QPointer,
 * so its cleanup does not depend on the queue still existing.
 */
#include "app/application/sessions/sftp_transfer_queue.h"

#include "app/core/async/worker.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"
#include "app/core/paths/path_safety.h"
#include "app/core/paths/sftp_path.h"
#include "app/data/adapters/ssh/sftp_byte_streams.h"
#include "app/data/adapters/ssh/ssh_sftp_adapter.h"

#include <QFileInfo>

#include <qcoro/qcorofuture.h>

namespace virel {
namespace {

const QString kQueueFull = QStringLiteral("队列已满");
const QString kDuplicate = QStringLiteral("同一文件已在队列中");

// A running task whose cancel was requested is not finished yet: it keeps its slot and its paths
// until its run ends.
bool isFinished(SftpTransferStatus status) {
    return status == SftpTransferStatus::done || status == SftpTransferStatus::failed ||
           status == SftpTransferStatus::cancelled;
}

// The open local file of one run. It is opened, closed and freed on the queue's worker only; the adapter's file
// thread uses it in between, while the transfer runs.
using DeviceBox = std::shared_ptr<std::unique_ptr<QIODevice>>;

// Closes and frees the device, ignoring errors; for a run that failed.
void dropDevice(SftpLocalFiles& files, const DeviceBox& box) {
    // The box is empty when the open failed, or when a download had already closed its file before
    // the failure.
    if (!*box) return;
    try {
        files.flushAndClose(**box);
    } catch (...) {
    }
    // Reached even when the close threw, so the device is freed either way.
    box->reset();
}

}  // namespace

SftpTransferQueue::SftpTransferQueue(std::shared_ptr<SftpChannel> sftp, std::shared_ptr<SftpLocalFiles> files)
    : sftp_(std::move(sftp)), side_{std::make_shared<Worker>(QStringLiteral("sftp-local")), std::move(files)} {}

// The worker is not closed here: a run that outlives the queue still removes its temporary file through it,
// and the last run to end frees it.
SftpTransferQueue::~SftpTransferQueue() { dispose(); }

std::shared_ptr<SftpTransferTask> SftpTransferQueue::task(const QString& id) const {
    for (const auto& t : tasks_) {
        if (t->id == id) return t;
    }
    return nullptr;
}

// Empty for an unknown id and for a task that has ended, since its entry is removed then.
QString SftpTransferQueue::localPath(const QString& id) const { return localPaths_.value(id); }

QString SftpTransferQueue::fullText() { return kQueueFull; }
QString SftpTransferQueue::duplicateText() { return kDuplicate; }

// Remote paths are compared in normalized form. Local paths count as equal when each lies within
// the other: a folder and a file inside it pass one test but not both. Finished tasks are skipped,
// so a failed transfer can be queued again.
bool SftpTransferQueue::isQueued(const QString& remotePath, const QString& localTarget) const {
    const QString remote = SftpPath::normalize(remotePath);
    for (const auto& t : tasks_) {
        if (isFinished(t->status)) continue;
        if (SftpPath::normalize(t->remotePath) == remote) return true;
        const QString local = localPaths_.value(t->id);
        if (!localTarget.isEmpty() && !local.isEmpty() && PathSafety::isWithin(local, localTarget) &&
            PathSafety::isWithin(localTarget, local)) {
            return true;
        }
    }
    return false;
}

std::optional<QString> SftpTransferQueue::addUpload(const QString& name, const QString& localPath, qint64 size,
                                                    const QString& remotePath,
                                                    std::shared_ptr<SshSftpAdapter> adapter) {
    // The empty local target leaves only the remote path to compare, so one local file may be
    // queued for two remote paths.
    return add(SftpTransferTask::create(SftpTransferKind::upload, name, remotePath),
               Pending{localPath, size, std::move(adapter)}, {});
}

std::optional<QString> SftpTransferQueue::addDownload(const QString& name, const QString& remotePath,
                                                      const QString& target, std::shared_ptr<SshSftpAdapter> adapter) {
    return add(SftpTransferTask::create(SftpTransferKind::download, name, remotePath),
               Pending{target, 0, std::move(adapter)}, target);
}

std::optional<QString> SftpTransferQueue::add(std::shared_ptr<SftpTransferTask> task, Pending pending,
                                              const QString& localTarget) {
    // A disposed queue gives the same answer as a full one.
    if (disposed_ || isFull()) return kQueueFull;
    if (isQueued(task->remotePath, localTarget)) return kDuplicate;
    // The path is copied before pending is moved from, and the task pointer is moved last because
    // both inserts read its id.
    localPaths_.insert(task->id, pending.localPath);
    pending_.insert(task->id, std::move(pending));
    tasks_.append(std::move(task));
    emit tasksChanged();
    return std::nullopt;
}

void SftpTransferQueue::pump() {
    // Listeners run inside this loop, and a run that ends without suspending calls finish() from
    // within it; the guard stops the loop if the queue was deleted meanwhile.
    QPointer<SftpTransferQueue> self(this);
    while (self && !disposed_ && running_ < kMaxRunning) {
        std::shared_ptr<SftpTransferTask> next;
        for (const auto& t : tasks_) {
            if (t->status == SftpTransferStatus::queued) {
                next = t;
                break;
            }
        }
        if (!next) return;
        // Slot and status are set before the signal, so a listener that calls pump() again neither
        // picks this task twice nor exceeds the limit.
        ++running_;
        next->status = SftpTransferStatus::running;
        emit taskChanged(next->id);
        // A listener of the signal above may have called cancelAll(), which empties pending_. With
        // no input nothing can run, so the slot is given back and the next task is tried.
        if (!pending_.contains(next->id)) {
            next->status = SftpTransferStatus::failed;
            --running_;
            localPaths_.remove(next->id);
            emit taskChanged(next->id);
            continue;
        }
        Pending input = pending_.take(next->id);
        // Started and left running: each run calls finish() when it ends, which pumps again.
        if (next->kind == SftpTransferKind::upload) {
            runUpload(self, sftp_, next, std::move(input), side_);
        } else {
            runDownload(self, sftp_, next, std::move(input), side_);
        }
    }
}

void SftpTransferQueue::cancel(const QString& id) {
    const std::shared_ptr<SftpTransferTask> t = task(id);
    if (!t || isFinished(t->status)) return;
    // For a running task this flag is all that changes here; its status stays running until
    // finish() sees the failure. A queued task holds no slot, so it ends at once and running_ is
    // left alone.
    t->cancelRequested = true;
    if (t->status == SftpTransferStatus::queued) {
        t->status = SftpTransferStatus::cancelled;
        pending_.remove(id);
        localPaths_.remove(id);
    }
    emit taskChanged(id);
}

void SftpTransferQueue::cancelAll() {
    // Ids are gathered first and signalled after the loop, because a listener may change tasks_
    // while it is being walked.
    QList<QString> changed;
    for (const auto& t : tasks_) {
        if (isFinished(t->status)) continue;
        t->cancelRequested = true;
        if (t->status == SftpTransferStatus::queued) {
            t->status = SftpTransferStatus::cancelled;
            localPaths_.remove(t->id);
        }
        changed.append(t->id);
    }
    // Running tasks took their input out when they started, so what is left belongs to the tasks
    // just cancelled.
    pending_.clear();
    for (const QString& id : changed) emit taskChanged(id);
}

// Ids of unfinished tasks are ignored. With 12 tasks and three finished ones named, nine remain
// and the queue accepts new ones again.
void SftpTransferQueue::releaseFinished(const QSet<QString>& ids) {
    const qsizetype before = tasks_.size();
    tasks_.removeIf(
        [&ids](const std::shared_ptr<SftpTransferTask>& t) { return isFinished(t->status) && ids.contains(t->id); });
    if (tasks_.size() != before) emit tasksChanged();
}

void SftpTransferQueue::dispose() {
    if (disposed_) return;
    // Set before cancelAll(), so a listener reacting to its signals can neither add nor start a
    // task.
    disposed_ = true;
    cancelAll();
}

QFuture<bool> SftpTransferQueue::localExists(const QString& path) const {
    // Captured by value: the check may still be waiting on the worker when the queue goes.
    std::shared_ptr<SftpLocalFiles> files = side_.files;
    return side_.worker->submit([files, path] { return files->exists(path); });
}

// The outcome follows the failure, not the cancel flag: a cancel that comes too late to stop the
// transfer still ends as done. With a failure, either the flag or the "cancelled" code makes it
// cancelled, so a connection error after a cancel is neither logged nor shown as failed.
void SftpTransferQueue::finish(const std::shared_ptr<SftpTransferTask>& task, std::exception_ptr failure) {
    if (!failure) {
        task->status = SftpTransferStatus::done;
        task->progress = 1.0;
    } else {
        bool cancelled = task->cancelRequested.load();
        try {
            std::rethrow_exception(failure);
        } catch (const VirelException& e) {
            cancelled = cancelled || e.hasCode(QStringLiteral("cancelled"));
            if (!cancelled) logWarn(QStringLiteral("SFTP transfer of %1 failed: %2").arg(task->remotePath, e.text()));
        } catch (const VirelError& e) {
            if (!cancelled) logWarn(QStringLiteral("SFTP transfer of %1 failed: %2").arg(task->remotePath, e.text()));
        } catch (const std::exception& e) {
            if (!cancelled) {
                logWarn(QStringLiteral("SFTP transfer of %1 failed: %2")
                            .arg(task->remotePath, QString::fromUtf8(e.what())));
            }
        }
        task->status = cancelled ? SftpTransferStatus::cancelled : SftpTransferStatus::failed;
    }
    // The slot and path are released before the signals, so listeners see the current state and
    // may queue the same file again.
    --running_;
    localPaths_.remove(task->id);
    emit taskChanged(task->id);
    emit taskFinished(task->id);
    pump();
}

QCoro::Task<void> SftpTransferQueue::runUpload(QPointer<SftpTransferQueue> self, std::shared_ptr<SftpChannel> sftp,
                                               std::shared_ptr<SftpTransferTask> task, Pending input, FileSide side) {
    auto box = std::make_shared<std::unique_ptr<QIODevice>>();
    std::exception_ptr failure;
    try {
        // Thrown inside the try so that a missing channel takes the same way out as other failures
        // and finish() returns the slot.
        if (!sftp) throw StateError(QStringLiteral("SFTP 会话句柄无效"));
        std::shared_ptr<SftpLocalFiles> files = side.files;
        const QString localPath = input.localPath;
        QFuture<void> opened =
            side.worker->submit([files, box, localPath] { *box = files->openForReading(localPath); });
        co_await opened;
        QIODevice* device = box->get();
        // The box keeps the device alive while the adapter's file thread reads it.
        SftpByteSource read = sourceFromDevice(*device);
        SftpByteSource source = [box, read](qint64 maxBytes) { return read(maxBytes); };
        const QString id = task->id;
        std::function<void()> progress = [self, id] {
            if (self) emit self->taskChanged(id);
        };
        // Zero or less is passed on as an unknown size: 0 becomes nullopt, 1 stays 1.
        const std::optional<qint64> size = input.size >= 1 ? std::optional<qint64>(input.size) : std::nullopt;
        QCoro::Task<void> upload = input.adapter->upload(sftp, task->remotePath, source, progress, task, size);
        co_await std::move(upload);
    } catch (...) {
        // Kept for later because a coroutine cannot co_await inside a catch block, and the cleanup
        // has to.
        failure = std::current_exception();
    }
    // Runs after success too, and is awaited before finish(), so the file is closed by the time
    // listeners hear of the end. A close error does not matter for a file that was only read.
    try {
        std::shared_ptr<SftpLocalFiles> files = side.files;
        QFuture<void> closed = side.worker->submit([files, box] { dropDevice(*files, box); });
        co_await closed;
    } catch (...) {
    }
    if (self) self->finish(task, failure);
}

QCoro::Task<void> SftpTransferQueue::runDownload(QPointer<SftpTransferQueue> self, std::shared_ptr<SftpChannel> sftp,
                                                 std::shared_ptr<SftpTransferTask> task, Pending target,
                                                 FileSide side) {
    auto box = std::make_shared<std::unique_ptr<QIODevice>>();
    // Names the temporary file while there is one to remove. It is shared with the worker's steps,
    // which fill it on creation and clear it after the rename.
    auto tempPath = std::make_shared<QString>();
    std::shared_ptr<SftpLocalFiles> files = side.files;
    std::exception_ptr failure;
    try {
        if (!sftp) throw StateError(QStringLiteral("SFTP 会话句柄无效"));
        // The target's own folder, so the final rename stays within one directory: "/home/a/x.txt"
        // gives "/home/a".
        const QString folder = QFileInfo(target.localPath).path();
        QFuture<void> created =
            side.worker->submit([files, box, tempPath, folder] { *box = files->createTemporary(folder, *tempPath); });
        co_await created;
        QIODevice* device = box->get();
        SftpByteSink write = sinkToDevice(*device);
        SftpByteSink sink = [box, write](const QByteArray& chunk) { write(chunk); };
        const QString id = task->id;
        std::function<void()> progress = [self, id] {
            if (self) emit self->taskChanged(id);
        };
        QCoro::Task<void> download = target.adapter->download(sftp, task->remotePath, sink, progress, task);
        co_await std::move(download);
        const QString finalPath = target.localPath;
        // The order matters: all bytes are flushed and the file closed before it replaces the
        // target. Unlike in dropDevice(), a flush error is passed on here, which keeps an
        // incomplete file from being renamed. If the rename fails, tempPath is still set and the
        // cleanup below removes the file.
        QFuture<void> saved = side.worker->submit([files, box, tempPath, finalPath] {
            files->flushAndClose(**box);
            box->reset();
            files->replace(*tempPath, finalPath);
            tempPath->clear();
        });
        co_await saved;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Only the temporary file goes: the target, if there was one, is as it was.
        try {
            QFuture<void> cleaned = side.worker->submit([files, box, tempPath] {
                // Closed first, since some platforms refuse to delete an open file.
                dropDevice(*files, box);
                if (tempPath->isEmpty()) return;
                try {
                    // A failed removal is only logged; the task still reports the error that ended
                    // the transfer.
                    files->remove(*tempPath);
                } catch (const VirelException& e) {
                    logWarn(e.message());
                }
            });
            co_await cleaned;
        } catch (...) {
        }
    }
    if (self) self->finish(task, failure);
}

}  // namespace virel
