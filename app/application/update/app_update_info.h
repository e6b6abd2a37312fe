#pragma once

#include <QString>

namespace virel {

// What the update check found out: the offered package, and the running program's version beside it.
struct AppUpdateInfo {
    // The manifest describes a usable package: offered, a valid digest, an admitted address with a known
    // package type, and a size of 1 byte to 200 MiB.
    bool ok = false;
    QString version;
    qint64 build = 0;
    // The package's absolute address.
    QString url;
    // Lower-case hexadecimal.
    QString sha256;
    qint64 size = 0;
    // The update is mandatory (only when ok).
    bool force = false;
    QString notes;
    QString currentVersion;
    qint64 currentBuild = 0;
    // ok, and the offered build is newer than the running one.
    bool hasUpdate = false;
};

}  // namespace virel
