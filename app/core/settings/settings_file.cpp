#include "app/core/settings/settings_file.h"

#include "app/core/errors/virel_exception.h"
#include "app/core/io/app_paths.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace virel {

std::optional<QString> settingsFilePath() {
    try {
        return virelDirPath() + QStringLiteral("/settings.json");
    } catch (const VirelError&) {
        return std::nullopt;
    }
}

std::optional<AppSettings> readSettingsFile(const QString& path) {
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return AppSettings::fromFileText(text);
}

void writeSettingsFile(const QString& path, const QByteArray& text) {
    // The folder also holds the vault database.
    ensureOwnerOnlyDir(QFileInfo(path).absolutePath());

    constexpr auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    QSaveFile file(path);
    // Unbuffered: a buffered QSaveFile flushes inside commit() without checking that write, so a disk that
    // filled up midway would still rename the cut-off file over the good one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        throw StateError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
    // The temporary file would otherwise take over the permissions of the file it replaces.
    file.setPermissions(ownerOnly);
    if (file.write(text) != text.size() || !file.flush()) {
        const QString error = file.errorString();
        file.cancelWriting();
        throw StateError(QStringLiteral("cannot write %1: %2").arg(path, error));
    }
    // commit() syncs the temporary file to disk before renaming it over the old one.
    if (!file.commit()) throw StateError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    QFile::setPermissions(path, ownerOnly);
}

}  // namespace virel
