/*
 * Gives each settings dialog its card size by passing ShellDialog::pageCardSize a width and a
 * height limit of its own; the shared signature is the one SettingsPage::openPage takes as
 * cardSize.
 */
#include "app/features/settings/settings_pages.h"

#include "app/features/shell/shell_dialog.h"

namespace virel {

QSize backupCardSize(QSize window, const QWidget* page) { return ShellDialog::pageCardSize(window, page, 440, 70); }

QSize credentialsCardSize(QSize window, const QWidget* page) {
    return ShellDialog::pageCardSize(window, page, 480, 75);
}

QSize hostKeysCardSize(QSize window, const QWidget* page) { return ShellDialog::pageCardSize(window, page, 520, 75); }

QSize cloudSyncPageCardSize(QSize window, const QWidget* page) {
    return ShellDialog::pageCardSize(window, page, 520, 70);
}

}  // namespace virel
