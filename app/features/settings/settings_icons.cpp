#include "app/features/settings/settings_icons.h"

#include <QtGlobal>

// The icons are compiled into this static library, whose resource initialiser the linker drops unless something
// calls it; Q_INIT_RESOURCE has to be used outside any namespace.
static void initSettingsIcons() { Q_INIT_RESOURCE(settings_icons); }

namespace virel {
namespace {

void ensureSettingsIcons() {
    static const bool done = (initSettingsIcons(), true);
    (void)done;
}

}  // namespace

design::VirelIcon uploadFileIcon() {
    ensureSettingsIcons();
    return design::VirelIcon(QStringLiteral(":/virel_settings/icons/upload_file.svg"));
}

design::VirelIcon downloadIcon() {
    ensureSettingsIcons();
    return design::VirelIcon(QStringLiteral(":/virel_settings/icons/download.svg"));
}

design::VirelIcon cloudUploadIcon() {
    ensureSettingsIcons();
    return design::VirelIcon(QStringLiteral(":/virel_settings/icons/cloud_upload.svg"));
}

design::VirelIcon mergeIcon() {
    ensureSettingsIcons();
    return design::VirelIcon(QStringLiteral(":/virel_settings/icons/merge.svg"));
}

design::VirelIcon backupRestoreIcon() {
    ensureSettingsIcons();
    return design::VirelIcon(QStringLiteral(":/virel_settings/icons/settings_backup_restore.svg"));
}

design::VirelIcon updateIcon() {
    ensureSettingsIcons();
    return design::VirelIcon(QStringLiteral(":/virel_settings/icons/update.svg"));
}

design::VirelIcon keyIcon() {
    ensureSettingsIcons();
    return design::VirelIcon(QStringLiteral(":/virel_settings/icons/key.svg"));
}

}  // namespace virel
