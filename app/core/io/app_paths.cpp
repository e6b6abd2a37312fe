/*
 * Builds the path of the program's data folder from the platform's application-data location and
 * creates the folder for its owner alone on request.
 */
#include "app/core/io/app_paths.h"

#include "app/core/errors/virel_exception.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace virel {

QString appSupportDir() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty()) throw StateError(QStringLiteral("application support directory not found"));
    return dir;
}

QString virelDirPath() { return appSupportDir() + QStringLiteral("/virel"); }

void ensureOwnerOnlyDir(const QString& path) {
    if (!QDir(path).exists() && !QDir().mkpath(path)) throw StateError(QStringLiteral("cannot create ") + path);
    // Applied to a folder that already existed as well as to a new one; the parents that mkpath
    // creates are not touched.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString ensureVirelDir() {
    const QString path = virelDirPath();
    // The folder holds the vault: only its owner may list or enter it.
    ensureOwnerOnlyDir(path);
    return path;
}

}  // namespace virel
