/*
 * Carries out the upload, download, batch download and cancel commands of an SFTP screen: it
 * checks limits, asks the user and hands accepted files to the screen's transfer queue. The
 * commands that wait are coroutines holding the screen through a QPointer, because it can be
 * destroyed during any wait; the pointer is tested again before it is next used. Refusals are
 * shown through the screen's setError, while a cancelled picker or a declined question ends
 * quietly. Files are first added to the queue, and pump is called once after the adding is done.
 */
#include "app/features/sftp/sftp_transfer_actions.h"

#include "app/application/sessions/sftp_session_handle.h"
#include "app/application/sessions/sftp_transfer_queue.h"
#include "app/core/di/provider_container.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/paths/disk_space.h"
#include "app/core/paths/path_safety.h"
#include "app/core/paths/sftp_path.h"
#include "app/features/files/file_picker.h"
#include "app/features/sftp/sftp_session_view.h"
#include "virel_design/src/controls/modal.h"
#include "virel_design/src/controls/question_dialog.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"

#include <QDir>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

namespace virel {
namespace {

// This is 512 * 1024 * 1024 bytes. The size checks use a strict comparison, so a file of exactly
// this size passes, and two of them exactly fill the batch limit below.
constexpr qint64 kMaxUploadFile = 536870912;
constexpr qint64 kMaxBatchBytes = 1073741824;
constexpr qint64 kMaxSingleDownload = 536870912;
// The two directions use this differently: an upload keeps the first 50 picked files, while a
// download selection of 51 files is refused as a whole.
constexpr int kMaxPicked = 50;

// A question with one line of plain text under its title.
class TransferQuestion : public design::QuestionDialog {
  public:
    TransferQuestion(const QString& title, const QString& text, const QString& confirm, QWidget* parent)
        : design::QuestionDialog(title, confirm, parent) {
        setObjectName(QStringLiteral("sftpQuestion"));
        // The upload question says everything in its title and passes an empty text, so no blank
        // label is added.
        if (text.isEmpty()) return;
        auto* label =
            new design::VirelLabel(text, design::interfaceFont(13), design::VirelColorRole::textSecondary, body());
        label->setWordWrap(true);
        content()->addWidget(label);
    }
};

// True only for the confirming answer; a tap beside the dialog, or the screen going away, is no.
QCoro::Task<bool> ask(QPointer<SftpSessionView> view, QString title, QString text, QString confirm) {
    if (!view) co_return false;
    auto* dialog = new TransferQuestion(title, text, confirm, view->window());
    // If the screen is destroyed while the question is open, the dialog is rejected, which lets
    // the waiting coroutine finish instead of hanging.
    QObject::connect(view.data(), &QObject::destroyed, dialog, &QDialog::reject);
    QCoro::Task<std::optional<int>> asking = design::showModal(dialog, design::OutsideTap::dismiss);
    const std::optional<int> answer = co_await std::move(asking);
    co_return view&& answer&&* answer == QDialog::Accepted;
}

// The container is held by reference across the wait, so it must outlive the call. The local
// shared pointer keeps the file service alive until the adapter is ready.
QCoro::Task<std::shared_ptr<SshSftpAdapter>> adapterOf(ProviderContainer& container) {
    std::shared_ptr<SftpFileService> files = container.read(sftpFileServiceProvider);
    QCoro::Task<std::shared_ptr<SshSftpAdapter>> adapting = files->adapter();
    co_return co_await std::move(adapting);
}

// The local folder the user picks, or nothing.
QCoro::Task<std::optional<QString>> pickFolder(QPointer<SftpSessionView> view) {
    if (!view) co_return std::nullopt;
    std::shared_ptr<FilePicker> picker = view->container().read(filePickerProvider);
    QCoro::Task<std::optional<QString>> picking = picker->pickFolder(view->window(), QStringLiteral("选择保存目录"));
    std::optional<QString> folder = co_await std::move(picking);
    if (!view) co_return std::nullopt;
    co_return folder;
}

// The free-space check's failure text, or nothing when the space suffices.
QCoro::Task<std::optional<QString>> spaceShortage(QString path, qint64 minBytes) {
    try {
        QCoro::Task<void> checking = DiskSpace::assertWritable(path, minBytes);
        co_await std::move(checking);
    } catch (const std::exception& e) {
        co_return errorText(e);
    }
    co_return std::nullopt;
}

// Handles one file of an upload. A problem is shown and ends only this file, and the caller's loop
// goes on with the next. It does not start the transfer; the caller pumps the queue after the last
// file.
QCoro::Task<void> enqueueUpload(QPointer<SftpSessionView> view, PickedFile file,
                                std::shared_ptr<SshSftpAdapter> adapter) {
    if (!view) co_return;
    QString remote;
    try {
        remote = SftpPath::join(view->cwd(), file.name);
    } catch (const ArgumentError&) {
        view->setError(QStringLiteral("文件名非法"));
        co_return;
    }
    const std::shared_ptr<SftpTransferQueue> queue = view->transfers();
    if (!queue) {
        view->setError(QStringLiteral("上传失败：") + file.name);
        co_return;
    }
    // Tested before the remote lookup, so the user is not asked about overwriting a file that
    // would be refused anyway.
    if (queue->isQueued(remote)) {
        view->setError(SftpTransferQueue::duplicateText());
        co_return;
    }
    std::shared_ptr<SftpFileService> files = view->container().read(sftpFileServiceProvider);
    QCoro::Task<bool> checking = files->exists(view->handle(), remote);
    const bool exists = co_await std::move(checking);
    if (!view) co_return;
    if (exists) {
        QCoro::Task<bool> asking = ask(view, QStringLiteral("覆盖？"), remote, QStringLiteral("覆盖"));
        // Declining skips this file only.
        if (!co_await std::move(asking)) co_return;
    }
    // A returned text means the queue refused the file; an empty result means it was taken.
    if (std::optional<QString> refused = queue->addUpload(file.name, file.localPath, file.size, remote, adapter)) {
        view->setError(*refused);
    }
}

bool badRemoteName(const QString& name) { return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')); }

}  // namespace

QCoro::Task<void> sftpUploadAction(QPointer<SftpSessionView> view) {
    if (!view || view->isDeleting()) co_return;
    std::shared_ptr<FilePicker> picker = view->container().read(filePickerProvider);
    QCoro::Task<std::optional<QList<PickedFile>>> picking =
        picker->pickFiles(view->window(), QStringLiteral("选择要上传的文件"));
    std::optional<QList<PickedFile>> picked = co_await std::move(picking);
    if (!view || !picked || picked->isEmpty()) co_return;
    const QList<PickedFile> files = picked->mid(0, kMaxPicked);
    qint64 sum = 0;
    // The whole pick is checked before anything is asked or queued, so one failure leaves the
    // queue untouched. With files of 500, 400 and 200 MiB the sum reaches 1100 at the third, above
    // 1024, and the upload is refused.
    for (const PickedFile& f : files) {
        sum += f.size;
        if (f.size > kMaxUploadFile || sum > kMaxBatchBytes) {
            view->setError(QStringLiteral("超出大小限额"));
            co_return;
        }
    }
    // The folder is filled in last, so a path that happens to contain %1 is not taken for a
    // placeholder.
    const QString title = QStringLiteral("上传 %1 项到 %2？").arg(files.size()).arg(view->cwd());
    QCoro::Task<bool> asking = ask(view, title, QString(), QStringLiteral("上传"));
    if (!co_await std::move(asking)) co_return;
    // The screen needs no new test here, since ask returns true only while it still exists.
    QCoro::Task<std::shared_ptr<SshSftpAdapter>> adapting = adapterOf(view->container());
    std::shared_ptr<SshSftpAdapter> adapter = co_await std::move(adapting);
    for (const PickedFile& f : files) {
        // Each round may have waited for a lookup or a question, so the screen is tested again
        // before the next file.
        if (!view) co_return;
        QCoro::Task<void> enqueueing = enqueueUpload(view, f, adapter);
        co_await std::move(enqueueing);
    }
    if (view && view->transfers()) view->transfers()->pump();
}

QCoro::Task<void> sftpDownloadAction(QPointer<SftpSessionView> view, SftpEntry entry) {
    if (!view || entry.isDir) co_return;
    const QString cwd = view->cwd();
    // The entry must lie directly in the folder on screen, and its name must lead to its path. In
    // /srv, the name a.txt with the path /srv/a.txt passes; the name b.txt with that same path is
    // refused, as is an entry from another folder. join can throw on a name it rejects, which
    // counts as a mismatch.
    bool inFolder = SftpPath::dirname(entry.path) == cwd;
    try {
        inFolder = inFolder && SftpPath::join(cwd, entry.name) == SftpPath::normalize(entry.path);
    } catch (const ArgumentError&) {
        inFolder = false;
    }
    if (!inFolder) {
        view->setError(QStringLiteral("下载目标不在当前目录，已拒绝"));
        co_return;
    }
    QCoro::Task<std::optional<QString>> picking = pickFolder(view);
    const std::optional<QString> folder = co_await std::move(picking);
    if (!view || !folder) co_return;
    // The local name comes from the path that will be fetched, not from the entry's display name.
    // The dot names are refused because they stand for folders.
    const QString name = SftpPath::basename(entry.path);
    if (badRemoteName(name) || name == QLatin1String(".") || name == QLatin1String("..")) {
        view->setError(QStringLiteral("非法远程文件名，已拒绝下载"));
        co_return;
    }
    const QString target = QDir(*folder).filePath(name);
    // A second barrier after the name check: the combined path itself must still lie inside the
    // chosen folder.
    if (!PathSafety::isWithin(*folder, target)) {
        view->setError(QStringLiteral("本地路径越界，已拒绝下载"));
        co_return;
    }
    // The local shared pointer keeps the queue alive through the waits below, even if the screen
    // goes away.
    std::shared_ptr<SftpTransferQueue> queue = view->transfers();
    if (!queue) {
        view->setError(QStringLiteral("下载失败：") + name);
        co_return;
    }
    // Before any question: a second download to the same file would only be refused after it.
    if (queue->isQueued(entry.path, target)) {
        view->setError(SftpTransferQueue::duplicateText());
        co_return;
    }
    QCoro::Task<std::optional<QString>> spacing = spaceShortage(target, entry.size + DiskSpace::defaultReserve);
    const std::optional<QString> shortage = co_await std::move(spacing);
    if (!view) co_return;
    if (shortage) {
        view->setError(*shortage);
        co_return;
    }
    QFuture<bool> existing = queue->localExists(target);
    bool exists = false;
    try {
        exists = co_await existing;
    } catch (...) {
        exists = false;
    }
    if (!view) co_return;
    if (exists) {
        QCoro::Task<bool> asking = ask(view, QStringLiteral("本地已存在"), QStringLiteral("覆盖本地文件？\n") + target,
                                       QStringLiteral("覆盖"));
        if (!co_await std::move(asking)) co_return;
    }
    if (entry.size > kMaxSingleDownload) {
        view->setError(QStringLiteral("单文件超过限额"));
        co_return;
    }
    QCoro::Task<std::shared_ptr<SshSftpAdapter>> adapting = adapterOf(view->container());
    std::shared_ptr<SshSftpAdapter> adapter = co_await std::move(adapting);
    if (!view) co_return;
    if (std::optional<QString> refused = queue->addDownload(name, entry.path, target, adapter)) {
        view->setError(*refused);
        co_return;
    }
    queue->pump();
}

QCoro::Task<void> sftpDownloadSelectedAction(QPointer<SftpSessionView> view) {
    if (!view) co_return;
    QList<SftpEntry> files;
    bool any = false;
    // Only visible rows are considered, so a selected entry that the list does not currently show
    // is left out. The flag separates an empty selection, which ends quietly, from one made up of
    // folders, which gets a message.
    for (const SftpEntry& e : view->visible()) {
        if (!view->selected().contains(e.path)) continue;
        any = true;
        if (!e.isDir) files.append(e);
    }
    if (!any) co_return;
    if (files.isEmpty()) {
        view->setError(QStringLiteral("请选择文件"));
        co_return;
    }
    if (files.size() > kMaxPicked) {
        view->setError(QStringLiteral("超出批量限额"));
        co_return;
    }
    qint64 sum = 0;
    for (const SftpEntry& e : files) {
        sum += e.size;
        if (sum > kMaxBatchBytes) {
            view->setError(QStringLiteral("批量总大小超限"));
            co_return;
        }
    }
    QCoro::Task<std::optional<QString>> picking = pickFolder(view);
    const std::optional<QString> folder = co_await std::move(picking);
    if (!view || !folder) co_return;
    // The space is checked once for the sum of all files plus a single reserve, not file by file.
    QCoro::Task<std::optional<QString>> spacing = spaceShortage(*folder, sum + DiskSpace::defaultReserve);
    const std::optional<QString> shortage = co_await std::move(spacing);
    if (!view) co_return;
    if (shortage) {
        view->setError(*shortage);
        co_return;
    }
    QCoro::Task<std::shared_ptr<SshSftpAdapter>> adapting = adapterOf(view->container());
    std::shared_ptr<SshSftpAdapter> adapter = co_await std::move(adapting);
    if (!view) co_return;
    std::shared_ptr<SftpTransferQueue> queue = view->transfers();
    if (!queue) co_return;
    std::optional<QString> refusal;
    for (const SftpEntry& e : files) {
        // The name is what follows the last slash of the normalized path: for /srv/a.txt that
        // slash is at index 4, so the text from index 5 is a.txt.
        const QString normalized = SftpPath::normalize(e.path);
        const QString name = normalized.mid(normalized.lastIndexOf(QLatin1Char('/')) + 1);
        // An unusable name drops this file without stopping the batch; the check on the local
        // target below does the same.
        if (badRemoteName(name)) continue;
        const QString target = QDir(*folder).filePath(name);
        if (!PathSafety::isWithin(*folder, target)) continue;
        // A full queue ends the loop, and the files added before it stay queued.
        if (queue->isFull()) {
            refusal = SftpTransferQueue::fullText();
            break;
        }
        // A file already on its way is left out; the rest of the batch goes on.
        if (std::optional<QString> refused = queue->addDownload(name, e.path, target, adapter)) refusal = refused;
    }
    // Multi-select ends even if some files were refused. The last refusal is then shown, and the
    // queue is pumped regardless so that the accepted files can start.
    view->leaveMultiSelect();
    if (refusal) view->setError(*refusal);
    queue->pump();
}

// Takes a plain reference because it never waits, so the screen cannot vanish halfway. Without a
// queue there is nothing to cancel.
void sftpCancelAllTransfers(SftpSessionView& view) {
    if (view.transfers()) view.transfers()->cancelAll();
}

}  // namespace virel
