/*
 * Implements the local side of transfers on the real disk and turns failures into local_io
 * exceptions. A file is saved in steps: createTemporary() makes it under a free name,
 * flushAndClose() brings write errors to light, and replace() then puts it in place, so the target
 * name never shows a half-written file.
 */
#include "app/application/sessions/sftp_local_files.h"

#include "app/core/errors/virel_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <filesystem>
#include <system_error>

namespace virel {
namespace {

VirelException localError(const QString& what, const QString& path, const QString& reason) {
    return VirelException(QStringLiteral("%1 %2: %3").arg(what, path, reason), QStringLiteral("local_io"));
}

// Goes by UTF-16, which std::filesystem converts to the platform's own path encoding.
std::filesystem::path nativePath(const QString& path) { return std::filesystem::path(path.toStdU16String()); }

class DiskLocalFiles : public SftpLocalFiles {
  public:
    bool exists(const QString& path) override {
        const QFileInfo info(path);
        // exists() follows links and is false for one that points nowhere, so the link itself is
        // tested too.
        return info.exists() || info.isSymLink();
    }

    std::unique_ptr<QIODevice> openForReading(const QString& path) override {
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::ReadOnly))
            throw localError(QStringLiteral("无法读取本地文件"), path, file->errorString());
        return file;
    }

    std::unique_ptr<QIODevice> createTemporary(const QString& folder, QString& tempPath) override {
        // A short name of its own, whatever the target's name: a 255-byte target name leaves no room for more.
        for (int attempt = 0; attempt < 8; ++attempt) {
            // Always 28 characters: 7 for the prefix, 16 random hex digits and 5 for the ending.
            const QString name =
                QStringLiteral(".virel-%1.part").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
            const QString path = QDir(folder).filePath(name);
            auto file = std::make_unique<QFile>(path);
            // NewOnly: never opens what is already there, a link planted under the same name included.
            if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                tempPath = path;
                return file;
            }
            // Only a taken name is worth another try; a missing folder or denied access would fail
            // all eight times.
            if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) continue;
            throw localError(QStringLiteral("无法创建本地文件"), path, file->errorString());
        }
        throw localError(QStringLiteral("无法创建本地文件"), folder, QStringLiteral("no free name"));
    }

    void flushAndClose(QIODevice& device) override {
        auto* file = qobject_cast<QFileDevice*>(&device);
        if (file && file->isOpen() && !file->flush()) {
            // Read before close(), which clears the error text.
            const QString reason = file->errorString();
            file->close();
            throw localError(QStringLiteral("无法写入本地文件"), file->fileName(), reason);
        }
        device.close();
    }

    void replace(const QString& from, const QString& to) override {
        // rename(2) puts the new file in the place of the name: a link there is replaced, not followed.
        std::error_code error;
        // A rename cannot cross file systems, so the temporary file belongs in the target's own
        // folder.
        std::filesystem::rename(nativePath(from), nativePath(to), error);
        if (error) throw localError(QStringLiteral("无法保存本地文件"), to, QString::fromStdString(error.message()));
    }

    void remove(const QString& path) override {
        std::error_code error;
        // A path with nothing there sets no error; a link is removed itself, not its target.
        std::filesystem::remove(nativePath(path), error);
        if (error) throw localError(QStringLiteral("无法删除本地文件"), path, QString::fromStdString(error.message()));
    }
};

}  // namespace

std::shared_ptr<SftpLocalFiles> diskLocalFiles() { return std::make_shared<DiskLocalFiles>(); }

}  // namespace virel
