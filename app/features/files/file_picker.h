#pragma once

#include "app/core/di/provider_container.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QWidget;

namespace virel {

// A local file the user picked: its name, its size in bytes when picked, and its absolute path. The bytes are
// read later, where they are needed, off the UI thread.
struct PickedFile {
    QString name;
    qint64 size = 0;
    QString localPath;

    bool operator==(const PickedFile&) const = default;
};

// The platform's pickers. Each completes with nothing when the user cancels (or when the parent went away while
// the picker was open), and never runs an event loop of its own: the caller's coroutine simply resumes later.
class FilePicker {
  public:
    virtual ~FilePicker() = default;

    // Several existing files at once, in the order the picker gave them.
    virtual QCoro::Task<std::optional<QList<PickedFile>>> pickFiles(QWidget* parent, QString title) = 0;
    // One existing folder, its absolute path.
    virtual QCoro::Task<std::optional<QString>> pickFolder(QWidget* parent, QString title) = 0;
    // One existing file, offering only names that end in "." and the extension (given without the dot); its
    // absolute path.
    virtual QCoro::Task<std::optional<QString>> pickFile(QWidget* parent, QString title, QString extension) = 0;
};

// Qt's file dialog, opened window-modal over the parent's window.
class DesktopFilePicker : public FilePicker {
  public:
    QCoro::Task<std::optional<QList<PickedFile>>> pickFiles(QWidget* parent, QString title) override;
    QCoro::Task<std::optional<QString>> pickFolder(QWidget* parent, QString title) override;
    QCoro::Task<std::optional<QString>> pickFile(QWidget* parent, QString title, QString extension) override;
};

extern Provider<std::shared_ptr<FilePicker>> filePickerProvider;

}  // namespace virel
