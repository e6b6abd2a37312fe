#pragma once

#include "app/features/shell/shell_screens.h"

#include <QSize>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace virel {

class ProviderContainer;

// The screens the settings page opens but does not define, given when it is built. An empty entry opens nothing.
struct SettingsPages {
    // "备份 / 导入": the backup page.
    ShellPageFactory backup;
    // "凭据库" and "SSH 主机密钥".
    ShellPageFactory credentials;
    ShellPageFactory hostKeys;
    // "云同步".
    ShellPageFactory cloudSync;
    // "检查更新": a check that the user asked for, shown over context (an answer of no update included).
    // Completes when the check and what it showed are done.
    std::function<QCoro::Task<void>(ProviderContainer& container, QWidget* context)> checkForUpdate;
};

// The cards of the dialogs the settings page opens, in a window of the given size, for the page they show: at
// most 440 wide and 70 % of the window high for the backup page, 480 and 75 % for the credentials, 520 and 75 %
// for the host keys, 520 and 70 % for the cloud sync page.
QSize backupCardSize(QSize window, const QWidget* page);
QSize credentialsCardSize(QSize window, const QWidget* page);
QSize hostKeysCardSize(QSize window, const QWidget* page);
QSize cloudSyncPageCardSize(QSize window, const QWidget* page);

}  // namespace virel
