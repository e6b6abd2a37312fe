#pragma once

#include "app/application/sessions/sftp_local_files.h"
#include "app/data/adapters/ssh/sftp_channel.h"
#include "app/data/adapters/ssh/sftp_transfer_task.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace virel {

class SshSftpAdapter;
class Worker;

// The transfers of one SFTP session, oldest first, and the pump that runs them: at most two at a time, in the
// order they were queued. It belongs to the session, not to a screen, so a transfer goes on while its screen
// is taken down and built again; only the session's end cancels it. The local file steps (open, flush, rename,
// delete, exists) run on a worker thread of the queue; the chunks pass through the adapter's own file thread.
// A download is written to a temporary file beside its target and renamed over the target once whole, so a
// failed or cancelled download leaves the old file as it was.
class SftpTransferQueue : public QObject {
    Q_OBJECT
  public:
    static constexpr int kMaxTasks = 12;
    static constexpr int kMaxRunning = 2;

    explicit SftpTransferQueue(std::shared_ptr<SftpChannel> sftp,
                               std::shared_ptr<SftpLocalFiles> files = diskLocalFiles());
    ~SftpTransferQueue() override;

    const QList<std::shared_ptr<SftpTransferTask>>& tasks() const { return tasks_; }
    std::shared_ptr<SftpTransferTask> task(const QString& id) const;
    int running() const { return running_; }
    // An unfinished upload's local file, or a download's local target.
    QString localPath(const QString& id) const;

    // The queue holds 12 tasks, finished ones included: nothing more is taken ("队列已满").
    bool isFull() const { return tasks_.size() >= kMaxTasks; }
    // An unfinished task already has this remote path, or, for a download's target (empty for an upload), this
    // local path as its own target or as the file it uploads: a second one is refused ("同一文件已在队列中").
    bool isQueued(const QString& remotePath, const QString& localTarget = {}) const;
    static QString fullText();
    static QString duplicateText();

    // Queues a transfer, or answers the refusal text and queues nothing. Nothing starts before pump().
    std::optional<QString> addUpload(const QString& name, const QString& localPath, qint64 size,
                                     const QString& remotePath, std::shared_ptr<SshSftpAdapter> adapter);
    std::optional<QString> addDownload(const QString& name, const QString& remotePath, const QString& target,
                                       std::shared_ptr<SshSftpAdapter> adapter);

    // Starts queued tasks, oldest first, while fewer than two run.
    void pump();
    // A running task stops at its next chunk; a queued one is cancelled at once.
    void cancel(const QString& id);
    // Every queued and running task, as cancel() does; finished tasks are untouched.
    void cancelAll();
    // Forgets finished tasks among these (the ones a screen that has gone had shown).
    void releaseFinished(const QSet<QString>& ids);
    // The session ends: every task is cancelled and nothing starts any more.
    void dispose();
    bool isDisposed() const { return disposed_; }

    // Whether something is at the local path, asked on the queue's worker.
    QFuture<bool> localExists(const QString& path) const;

  signals:
    // The task's status, progress or cancel request changed.
    void taskChanged(const QString& id);
    // Tasks were added or forgotten.
    void tasksChanged();
    // A started task has ended (done, failed or cancelled).
    void taskFinished(const QString& id);

  private:
    struct Pending {
        QString localPath;
        qint64 size = 0;
        std::shared_ptr<SshSftpAdapter> adapter;
    };
    // What a run needs after the queue may have gone: the queue's file steps and their thread.
    struct FileSide {
        std::shared_ptr<Worker> worker;
        std::shared_ptr<SftpLocalFiles> files;
    };

    std::optional<QString> add(std::shared_ptr<SftpTransferTask> task, Pending pending, const QString& localTarget);
    void finish(const std::shared_ptr<SftpTransferTask>& task, std::exception_ptr failure);
    static QCoro::Task<void> runUpload(QPointer<SftpTransferQueue> self, std::shared_ptr<SftpChannel> sftp,
                                       std::shared_ptr<SftpTransferTask> task, Pending input, FileSide side);
    static QCoro::Task<void> runDownload(QPointer<SftpTransferQueue> self, std::shared_ptr<SftpChannel> sftp,
                                         std::shared_ptr<SftpTransferTask> task, Pending target, FileSide side);

    std::shared_ptr<SftpChannel> sftp_;
    FileSide side_;
    QList<std::shared_ptr<SftpTransferTask>> tasks_;
    QHash<QString, Pending> pending_;
    // The local path of every task that has not finished, kept after its input was taken out of pending_.
    QHash<QString, QString> localPaths_;
    int running_ = 0;
    bool disposed_ = false;
};

}  // namespace virel
