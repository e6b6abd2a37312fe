#pragma once

#include "app/application/update/app_update_info.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace virel {

// What happens to a downloaded package whose size and SHA-256 matched the manifest: the platform's step after
// the download. It may end the process (an installer that replaces the program) or return (a package handed to
// the user).
class UpdateHandoff {
  public:
    virtual ~UpdateHandoff() = default;
    virtual QCoro::Task<void> handOff(QString package, AppUpdateInfo info) = 0;
};

}  // namespace virel
