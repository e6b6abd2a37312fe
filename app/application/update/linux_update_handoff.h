#pragma once

#include "app/application/update/update_handoff.h"

#include <QUrl>

#include <functional>

namespace virel {

// On Linux the package is handed to the user, never installed: the package is checked once more (size and
// SHA-256, off the UI thread), its folder opened in the file manager, and the program goes on running. Nothing
// runs the package, marks it executable or ends the program. A package that changed since its download is
// deleted and fails as a download with the wrong size or digest would.
class LinuxUpdateHandoff : public UpdateHandoff {
  public:
    // How a folder is opened; QDesktopServices::openUrl unless a test records it.
    using FolderOpener = std::function<bool(const QUrl&)>;

    explicit LinuxUpdateHandoff(FolderOpener openFolder = {});

    QCoro::Task<void> handOff(QString package, AppUpdateInfo info) override;

  private:
    FolderOpener openFolder_;
};

}  // namespace virel
