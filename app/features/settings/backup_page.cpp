/*
 * Exports the vault to a backup file in a chosen folder and merges such a file back in. Both
 * actions are coroutines of the same shape: mark the page busy, ask for a path, wait for the vault
 * and backup services, do the work, then show one result and free the buttons. The page can be
 * deleted during any wait, so each checks its QPointer before touching members again. An import
 * first tries this vault's key and asks for a master password only when the file turns out to need
 * another one.
 */
#include "app/features/settings/backup_page.h"

#include "app/application/assets/asset_catalog_providers.h"
#include "app/application/backup/backup_providers.h"
#include "app/application/vault/vault_crypto_jobs.h"
#include "app/application/vault/vault_providers.h"
#include "app/core/di/provider_container.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/secrets/crypto_conversions.h"
#include "app/features/files/file_picker.h"
#include "app/features/settings/master_password_dialog.h"
#include "app/features/settings/master_password_key.h"
#include "app/features/settings/settings_icons.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/controls/virel_dialog_scroll_body.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"

#include <QDateTime>
#include <QDir>
#include <QPointer>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

#include <exception>

namespace virel {
namespace {

// Links the failure texts to their colour: setStatus() looks for this word, so "导出失败：" turns red
// and "导出成功" does not. A new failure text has to contain it.
const QString kBackupFailed = QStringLiteral("失败");

}  // namespace

BackupPage::BackupPage(ProviderContainer& container, QWidget* parent, Clock now)
    : HudPanel(nullptr, parent),
      container_(container),
      now_(now ? std::move(now) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); })) {
    setTitle(QStringLiteral("保险库备份"));
    setExpand(true);
    setHighlighted(false);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* explanation =
        new design::VirelLabel(QStringLiteral("解锁后导出 .virelbak，拷到另一台后导入。两端须同一主密码。"),
                               design::interfaceFont(13), design::VirelColorRole::textSecondary, content);
    explanation->setWordWrap(true);
    explanation->setLineHeight(1.45);
    column->addWidget(explanation);
    export_ = new design::VirelButton(QStringLiteral("导出到文件夹"), {}, design::VirelButtonVariant::primary,
                                      uploadFileIcon(), true, content);
    import_ = new design::VirelButton(QStringLiteral("从文件导入"), {}, design::VirelButtonVariant::ghost,
                                      downloadIcon(), true, content);
    column->addWidget(export_);
    column->addWidget(import_);
    status_ = new design::VirelLabel(QString(), design::interfaceFont(12), design::VirelColorRole::success, content);
    status_->setObjectName(QStringLiteral("backupStatus"));
    status_->setWordWrap(true);
    status_->hide();
    column->addWidget(status_);
    column->addStretch(1);
    setChild(new design::VirelDialogScrollBody(content));
    // Needs both buttons to exist. They were made without an action, so this call is what first
    // enables them.
    setBusy(false);
}

// isHidden() asks about the label's own flag, so the text is reported even while the page itself
// is not on screen.
QString BackupPage::statusText() const { return status_->isHidden() ? QString() : status_->text(); }

void BackupPage::setBusy(bool busy) {
    busy_ = busy;
    // A button of the kit is enabled exactly while it has an action.
    export_->setOnPressed(busy ? std::function<void()>() : [this] { exportVault(); });
    import_->setOnPressed(busy ? std::function<void()>() : [this] { importFile(); });
}

void BackupPage::setStatus(const std::optional<QString>& text) {
    status_->setText(text.value_or(QString()));
    // The colour follows the text alone: a success whose path holds the word is shown as a failure too.
    status_->setColor(text && text->contains(kBackupFailed) ? design::VirelColorRole::danger
                                                            : design::VirelColorRole::success);
    // No text hides the label, so a new run first clears the result of the last one.
    status_->setVisible(text.has_value());
}

QCoro::Task<void> BackupPage::exportVault() {
    // Nothing suspends between this test and setBusy(true), so a second call on the UI thread
    // cannot slip in between.
    if (busy_) co_return;
    setBusy(true);
    setStatus(std::nullopt);
    QPointer<BackupPage> self(this);
    // Kept apart from the page because it is read again after the vault wait, before self is
    // tested, when the page may be gone. The container therefore has to outlive the page.
    ProviderContainer* container = &container_;

    const std::shared_ptr<FilePicker> picker = container->read(filePickerProvider);
    QCoro::Task<std::optional<QString>> picking = picker->pickFolder(this, QStringLiteral("选择导出文件夹"));
    const std::optional<QString> folder = co_await std::move(picking);
    if (!self) co_return;
    // A cancelled picker is no failure: the buttons come back and no status is shown.
    if (!folder) {
        setBusy(false);
        co_return;
    }

    std::optional<QString> outcome;
    try {
        QFuture<std::shared_ptr<VaultService>> vaultReady = container->read(vaultServiceProvider);
        const std::shared_ptr<VaultService> vault = co_await vaultReady;
        QFuture<std::shared_ptr<EncryptedBackup>> backupReady = container->read(backupProvider);
        const std::shared_ptr<EncryptedBackup> backup = co_await backupReady;
        // The lines below use now_, a member; a page closed by now also means that no export is
        // started.
        if (!self) co_return;
        // The time is taken here, not at the click: a clock at 5000 gives virel-5000.virelbak in
        // the chosen folder.
        const QString file =
            QDir(*folder).filePath(QStringLiteral("virel-") + QString::number(now_()) + QStringLiteral(".virelbak"));
        BackupKey key = vault->dataKey();
        QCoro::Task<void> exporting = backup->exportTo(file, std::move(key));
        co_await std::move(exporting);
        outcome = QStringLiteral("导出成功，文件在：\n") + file;
    } catch (const std::exception& e) {
        outcome = QStringLiteral("导出失败：") + errorText(e);
    }
    // An export already running is finished even if the page closes meanwhile; only its message is
    // dropped.
    if (!self) co_return;
    setStatus(outcome);
    setBusy(false);
}

QCoro::Task<void> BackupPage::importFile() {
    if (busy_) co_return;
    setBusy(true);
    setStatus(std::nullopt);
    QPointer<BackupPage> self(this);
    ProviderContainer* container = &container_;

    const std::shared_ptr<FilePicker> picker = container->read(filePickerProvider);
    QCoro::Task<std::optional<QString>> picking =
        picker->pickFile(this, QStringLiteral("选择备份文件"), QStringLiteral("virelbak"));
    const std::optional<QString> file = co_await std::move(picking);
    if (!self) co_return;
    if (!file) {
        setBusy(false);
        co_return;
    }

    std::optional<QString> outcome;
    // Stays false without an exception in one case, when the password dialog is cancelled or left
    // empty.
    bool imported = false;
    try {
        QFuture<std::shared_ptr<VaultService>> vaultReady = container->read(vaultServiceProvider);
        const std::shared_ptr<VaultService> vault = co_await vaultReady;
        QFuture<std::shared_ptr<EncryptedBackup>> backupReady = container->read(backupProvider);
        const std::shared_ptr<EncryptedBackup> backup = co_await backupReady;
        if (!self) co_return;

        std::optional<VaultMetaRecord> foreign;
        try {
            QCoro::Task<void> importing = backup->importFrom(*file, vault->dataKey());
            co_await std::move(importing);
            imported = true;
        } catch (const BackupKeyRequired& required) {
            // Only noted here, since a coroutine may not co_await inside a catch handler; the
            // question and the second attempt follow after it. The record describes the file's
            // vault and goes into the key derivation.
            foreign = required.vaultMeta();
        }
        if (foreign) {
            // A backup of another vault (another machine, or this one before a new vault was made): its own
            // master password opens it, and its secrets are sealed anew under this vault's key.
            if (!self) co_return;
            QCoro::Task<std::optional<QString>> asking = MasterPasswordDialog::ask(this);
            std::optional<QString> password = co_await std::move(asking);
            if (!self) co_return;
            // Cancelling or an empty password skips the second attempt and leaves outcome empty,
            // so the page ends with no message at all.
            if (password && !password->isEmpty()) {
                QCoro::Task<SharedSecret> deriving = keyFromMasterPassword(std::move(*foreign), *password);
                // Comes before the wait, so the password is not kept in this frame while the key
                // is being derived.
                wipeText(*password);
                const SharedSecret fileKey = co_await std::move(deriving);
                if (!self) co_return;
                BackupImportOptions options;
                options.fileKey = fileKey;
                // Two keys take part: fileKey in the options for reading the file, and dataKey()
                // for this vault. The call stands outside the inner try, so an error here goes to
                // the outer catch and the password is not asked for again.
                QCoro::Task<void> importing = backup->importFrom(*file, vault->dataKey(), std::move(options));
                co_await std::move(importing);
                imported = true;
            }
        }
        if (imported) outcome = QStringLiteral("导入完成：已与现有资产合并。");
    } catch (const std::exception& e) {
        outcome = QStringLiteral("导入失败：") + errorText(e);
    }
    if (!self) co_return;
    setStatus(outcome);
    setBusy(false);
    // Raised only after a completed import; a cancelled or failed one does not trigger it.
    if (imported) raiseAssetsRefresh(*container);
}

}  // namespace virel
