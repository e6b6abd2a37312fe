#pragma once

#include "virel_design/src/virel_icon.h"

namespace virel {

// The settings pages' own icons.
design::VirelIcon uploadFileIcon();
design::VirelIcon downloadIcon();
design::VirelIcon cloudUploadIcon();
design::VirelIcon mergeIcon();
design::VirelIcon backupRestoreIcon();
design::VirelIcon updateIcon();
design::VirelIcon keyIcon();

}  // namespace virel
