#include "app/features/files/file_picker.h"

#include "app/core/async/cpu_pool.h"
#include "virel_design/src/controls/modal.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include <qcoro/qcorofuture.h>

#include <memory>

namespace virel {
namespace {

// Opens the dialog window-modal (no event loop of its own) and gives the paths it accepted, or nothing when it
// was cancelled or went away with its parent.
QCoro::Task<std::optional<QStringList>> runFileDialog(QFileDialog* dialog) {
    // Taken as the dialog accepts: it deletes itself once closed, before the wait below resumes.
    auto chosen = std::make_shared<QStringList>();
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                     [chosen](const QStringList& files) { *chosen = files; });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    QCoro::Task<std::optional<int>> outcome = design::dialogOutcome(dialog);
    const std::optional<int> result = co_await std::move(outcome);
    if (!result || *result != QDialog::Accepted || chosen->isEmpty()) co_return std::nullopt;
    co_return *chosen;
}

QFileDialog* makeDialog(QWidget* parent, const QString& title, QFileDialog::FileMode mode) {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setFileMode(mode);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    return dialog;
}

// Names and sizes of the picked files, read on the pool: a stat can wait on a slow or network drive. A path
// that is no regular file any more (removed since, or a folder) is left out.
QList<PickedFile> describeFiles(const QStringList& paths) {
    QList<PickedFile> files;
    files.reserve(paths.size());
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.isFile()) continue;
        files.append(PickedFile{info.fileName(), info.size(), info.absoluteFilePath()});
    }
    return files;
}

}  // namespace

QCoro::Task<std::optional<QList<PickedFile>>> DesktopFilePicker::pickFiles(QWidget* parent, QString title) {
    QFileDialog* dialog = makeDialog(parent, title, QFileDialog::ExistingFiles);
    const std::optional<QStringList> paths = co_await runFileDialog(dialog);
    if (!paths) co_return std::nullopt;
    auto describe = [paths = *paths] { return describeFiles(paths); };
    QFuture<QList<PickedFile>> described = runOnPool(describe);
    co_return co_await described;
}

QCoro::Task<std::optional<QString>> DesktopFilePicker::pickFolder(QWidget* parent, QString title) {
    QFileDialog* dialog = makeDialog(parent, title, QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    const std::optional<QStringList> paths = co_await runFileDialog(dialog);
    if (!paths) co_return std::nullopt;
    co_return paths->constFirst();
}

QCoro::Task<std::optional<QString>> DesktopFilePicker::pickFile(QWidget* parent, QString title, QString extension) {
    QFileDialog* dialog = makeDialog(parent, title, QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("*.%1").arg(extension));
    const std::optional<QStringList> paths = co_await runFileDialog(dialog);
    if (!paths) co_return std::nullopt;
    co_return paths->constFirst();
}

Provider<std::shared_ptr<FilePicker>> filePickerProvider{
    "filePickerProvider",
    [](ProviderRef&) -> std::shared_ptr<FilePicker> { return std::make_shared<DesktopFilePicker>(); }};

}  // namespace virel
