/*
 * Builds the cloud sync panel and runs its account and transfer operations as coroutines. The
 * constructor creates the widgets, gives the three transfer buttons their handlers through
 * setBusy, and starts reading the stored token. A push sends the vault under its data key with the
 * last revision seen, while a pull asks for a master password, fetches the cloud content and
 * applies it by merge or replacement. Both transfers share busy_, which admits one at a time, and
 * revision_, which they update from the server's answer. The page can be destroyed during any
 * wait, so the coroutines hold a QPointer to it and test that before touching widgets again.
 */
#include "app/features/settings/cloud_sync_page.h"

#include "app/application/assets/asset_catalog_providers.h"
#include "app/application/sync/sync_providers.h"
#include "app/application/vault/vault_crypto_jobs.h"
#include "app/application/vault/vault_providers.h"
#include "app/core/di/provider_container.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/secrets/crypto_conversions.h"
#include "app/features/settings/master_password_dialog.h"
#include "app/features/settings/master_password_key.h"
#include "app/features/settings/settings_icons.h"
#include "virel_design/src/controls/dialog_card.h"
#include "virel_design/src/controls/modal.h"
#include "virel_design/src/controls/question_dialog.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QUrl>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

#include <nlohmann/json.hpp>

namespace virel {
namespace {

using Json = nlohmann::ordered_json;
using design::VirelColorRole;

design::VirelLabel* label(const QString& text, int size, VirelColorRole role, QWidget* parent, double lineHeight = 0,
                          int weight = 400) {
    // A lineHeight of 0 leaves the label's own line height in place; only a positive factor is
    // applied.
    auto* l = new design::VirelLabel(text, design::interfaceFont(size, weight), role, parent);
    l->setWordWrap(true);
    if (lineHeight > 0) l->setLineHeight(lineHeight);
    return l;
}

// "覆盖本机配置？": what a replace deletes, answered by "取消" or the danger-filled "确认覆盖".
class ConfirmReplaceDialog : public design::QuestionDialog {
  public:
    explicit ConfirmReplaceDialog(QWidget* parent)
        : design::QuestionDialog(QStringLiteral("覆盖本机配置？"), QStringLiteral("确认覆盖"), parent) {
        setObjectName(QStringLiteral("confirmReplace"));
        content()->addWidget(label(
            QStringLiteral(
                "将删除本机现有资产/凭据/文件夹等，再写入云端内容。本机独有、云端没有的数据会丢失。此操作不可撤销。"),
            13, VirelColorRole::textSecondary, body(), 1.45));
    }
};

// Reads the revision without throwing on unexpected content: a missing field, or one that is not a
// JSON integer, gives nullopt. For example {"revision": 7} gives 7, while {"revision": "7"} gives
// nullopt.
std::optional<qint64> revisionOf(const Json& map) {
    const auto it = map.find("revision");
    if (it == map.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<qint64>();
}

// An unknown revision is shown as "-", so the messages can be put together without a separate
// case.
QString revisionText(const std::optional<qint64>& revision) {
    return revision ? QString::number(*revision) : QStringLiteral("-");
}

// Everything by value: the resolver's own captures may be gone while the derivation runs.
QCoro::Task<BackupKey> resolveWith(VaultMetaRecord record, QString password) {
    QCoro::Task<SharedSecret> deriving = keyFromMasterPassword(std::move(record), std::move(password));
    SharedSecret key = co_await std::move(deriving);
    co_return key;
}

// The resolver owns a copy of the password and copies it again for each call, so it can be called
// more than once and does not depend on the variable in pullVault that it was made from.
SyncKeyResolver resolverFor(QString password) {
    return [password](VaultMetaRecord record) { return resolveWith(std::move(record), password); };
}

}  // namespace

// The order matters at the end: setBusy dereferences the three transfer buttons and the progress
// bar, and loadAccount starts running at once and may reach the account row or the error label
// before the constructor returns. Create any widget that these two use above them.
CloudSyncPage::CloudSyncPage(ProviderContainer& container, QWidget* parent) : QWidget(parent), container_(container) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->addWidget(label(QStringLiteral("云同步"), 18, VirelColorRole::text, this, 0, 700));
    column->addWidget(label(QStringLiteral("端到端加密；服务端看不到主机密码。两端须使用同一主密码。"), 13,
                            VirelColorRole::textSecondary, this, 1.45));
    // The boxed note: panel fill and a 1-px border.
    auto* note = new design::DialogCard(this, VirelColorRole::panel);
    note->setObjectName(QStringLiteral("cloudSyncNote"));
    auto* noteColumn = new QVBoxLayout(note);
    noteColumn->setContentsMargins(12, 10, 12, 10);
    noteColumn->setSpacing(4);
    noteColumn->addWidget(label(QStringLiteral("合并：云端有的写入/更新本机；本机多出来的资产不会被删。"), 12,
                                VirelColorRole::textSecondary, note, 1.5));
    noteColumn->addWidget(label(QStringLiteral("覆盖：先清空本机资产与凭据，再写成与云端一致（慎用）。"), 12,
                                VirelColorRole::textSecondary, note, 1.5));
    column->addWidget(note);

    // The account: a token is entered while none is stored; then the host it is for and the sign-out.
    signInRow_ = new QWidget(this);
    auto* signInLayout = new QHBoxLayout(signInRow_);
    signInLayout->setContentsMargins(0, 0, 0, 0);
    tokenField_ = new QLineEdit(signInRow_);
    tokenField_->setObjectName(QStringLiteral("cloudToken"));
    tokenField_->setPlaceholderText(QStringLiteral("云端令牌"));
    tokenField_->setEchoMode(QLineEdit::Password);
    tokenField_->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    // Created without a parent; adding it to the layout of signInRow_ makes that row its parent,
    // so hiding the row hides the button too. The sign-out button gets its parent from
    // signedInRow_ in the same way.
    signIn_ = new design::VirelButton(
        QStringLiteral("登录"), [this] { signIn(); }, design::VirelButtonVariant::ghost);
    signInLayout->addWidget(tokenField_, 1);
    signInLayout->addWidget(signIn_);
    column->addWidget(signInRow_);
    signedInRow_ = new QWidget(this);
    auto* signedInLayout = new QHBoxLayout(signedInRow_);
    signedInLayout->setContentsMargins(0, 0, 0, 0);
    account_ = label(QString(), 12, VirelColorRole::textSecondary, signedInRow_);
    signOut_ = new design::VirelButton(
        QStringLiteral("退出登录"), [this] { signOut(); }, design::VirelButtonVariant::ghost);
    signedInLayout->addWidget(account_, 1);
    signedInLayout->addWidget(signOut_);
    column->addWidget(signedInRow_);
    // Until loadAccount has its answer, the page looks signed out: the token row is shown and this
    // one is hidden.
    signedInRow_->hide();

    // The three transfer buttons start with an empty callback. Their handlers come from setBusy,
    // which is the one place that sets them.
    push_ = new design::VirelButton(QStringLiteral("上传本机配置"), {}, design::VirelButtonVariant::primary,
                                    cloudUploadIcon(), true, this);
    merge_ = new design::VirelButton(QStringLiteral("拉取并合并"), {}, design::VirelButtonVariant::ghost, mergeIcon(),
                                     true, this);
    replace_ = new design::VirelButton(QStringLiteral("拉取并覆盖本机"), {}, design::VirelButtonVariant::ghost,
                                       design::VirelIcon::materialRound(QStringLiteral("warning")), true, this);
    replace_->setObjectName(QStringLiteral("pullReplace"));
    replace_->setContentColor(design::VirelColorRole::amber);
    column->addWidget(push_);
    column->addWidget(merge_);
    column->addWidget(replace_);
    progress_ = new QProgressBar(this);
    // A range of 0 to 0 puts QProgressBar in its indeterminate state, as the operations here
    // report no progress.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(4);
    progress_->hide();
    column->addWidget(progress_);
    status_ = label(QString(), 12, VirelColorRole::success, this);
    status_->setObjectName(QStringLiteral("cloudSyncStatus"));
    status_->hide();
    error_ = label(QString(), 12, VirelColorRole::danger, this);
    error_->setObjectName(QStringLiteral("cloudSyncError"));
    error_->hide();
    column->addWidget(status_);
    column->addWidget(error_);
    column->addStretch(1);
    // Needed even though busy_ is already false: this call gives the transfer buttons their first
    // handlers.
    setBusy(false);
    loadAccount();
}

void CloudSyncPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), design::VirelPalette::of(this).surface());
}

// isHidden looks at the label's own hide and show state. isVisible would also be false while the
// page or a parent is not on screen, and the text would then be reported as empty.
QString CloudSyncPage::statusText() const { return status_->isHidden() ? QString() : status_->text(); }
QString CloudSyncPage::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

// Switches the flag, the three handlers and the progress bar together. While busy the buttons hold
// an empty function, and pushVault and pullVault also test busy_ themselves, so a direct call does
// not start a second transfer either.
void CloudSyncPage::setBusy(bool busy) {
    busy_ = busy;
    push_->setOnPressed(busy ? std::function<void()>() : [this] { pushVault(); });
    merge_->setOnPressed(busy ? std::function<void()>() : [this] { pullVault(true); });
    replace_->setOnPressed(busy ? std::function<void()>() : [this] { pullVault(false); });
    progress_->setVisible(busy);
}

// Replaces both lines on each call: nullopt clears and hides a line, so passing only an error also
// removes an earlier success message, and two nullopts clear both.
void CloudSyncPage::setTexts(const std::optional<QString>& status, const std::optional<QString>& error) {
    status_->setText(status.value_or(QString()));
    status_->setVisible(status.has_value());
    error_->setText(error.value_or(QString()));
    error_->setVisible(error.has_value());
}

// Only the presence of a token counts, its text is never shown. The signed-in row names just the
// host part of the configured base URL.
void CloudSyncPage::showAccount(const std::optional<QString>& token) {
    signInRow_->setVisible(!token);
    signedInRow_->setVisible(token.has_value());
    account_->setText(QStringLiteral("已登录 ") + QUrl(container_.read(cloudBaseUrlProvider)).host());
}

// Runs unawaited from the constructor, so it has to catch the store's errors itself and show them
// on the page.
QCoro::Task<void> CloudSyncPage::loadAccount() {
    QPointer<CloudSyncPage> self(this);
    const std::shared_ptr<CloudTokenStore> tokens = container_.read(cloudTokenStoreProvider);
    std::optional<QString> token;
    try {
        QCoro::Task<std::optional<QString>> loading = tokens->load();
        token = co_await std::move(loading);
    } catch (const std::exception& e) {
        if (self) setTexts(std::nullopt, virel::errorText(e));
    }
    // After a failed load the token is still nullopt, so the entry row appears together with the
    // error and the user can enter a token.
    if (self) showAccount(token);
}

// Surrounding white space, as left by a paste, is trimmed off, and a blank entry ends here without
// touching the store or the messages.
QCoro::Task<void> CloudSyncPage::signIn() {
    QString token = tokenField_->text().trimmed();
    if (token.isEmpty()) co_return;
    // Cleared before the wait, so the token does not stay in the field while it is being stored.
    // After a failed save it has to be entered again.
    tokenField_->clear();
    QPointer<CloudSyncPage> self(this);
    const std::shared_ptr<CloudTokenStore> tokens = container_.read(cloudTokenStoreProvider);
    std::optional<QString> error;
    try {
        QCoro::Task<void> saving = tokens->save(token);
        co_await std::move(saving);
    } catch (const std::exception& e) {
        error = virel::errorText(e);
    }
    // Stands after the catch and before the page test, so it is reached after a success, after a
    // caught failure and when the page has gone meanwhile.
    wipeText(token);
    if (!self) co_return;
    if (error) {
        setTexts(std::nullopt, error);
        co_return;
    }
    // showAccount only asks whether there is a token, so the real one, already passed to wipeText,
    // is not needed here.
    showAccount(QStringLiteral("set"));
}

// The row changes only after the store has cleared the token. If clearing fails, the page stays on
// the signed-in row and shows the error, so the user can try again.
QCoro::Task<void> CloudSyncPage::signOut() {
    QPointer<CloudSyncPage> self(this);
    const std::shared_ptr<CloudTokenStore> tokens = container_.read(cloudTokenStoreProvider);
    std::optional<QString> error;
    try {
        QCoro::Task<void> clearing = tokens->clear();
        co_await std::move(clearing);
    } catch (const std::exception& e) {
        error = virel::errorText(e);
    }
    if (!self) co_return;
    if (error) {
        setTexts(std::nullopt, error);
        co_return;
    }
    showAccount(std::nullopt);
}

QCoro::Task<void> CloudSyncPage::pushVault() {
    if (busy_) co_return;
    setBusy(true);
    setTexts(std::nullopt, std::nullopt);
    QPointer<CloudSyncPage> self(this);
    // Later steps use this pointer instead of container_, because reading a member after a wait
    // would need the page to be alive. The container itself has to outlive the operation.
    ProviderContainer* container = &container_;
    std::optional<QString> status, error;
    try {
        QFuture<std::shared_ptr<VaultService>> vaultReady = container->read(vaultServiceProvider);
        const std::shared_ptr<VaultService> vault = co_await vaultReady;
        // Thrown inside the try so that a locked vault reaches the error line like any other
        // failure, before the sync service is requested or the account is read.
        if (!vault->isUnlocked()) throw StateError(QStringLiteral("请先解锁保险库"));
        BackupKey key = vault->dataKey();
        QFuture<std::shared_ptr<CloudSyncService>> syncReady = container->read(cloudSyncServiceProvider);
        const std::shared_ptr<CloudSyncService> sync = co_await syncReady;
        QCoro::Task<CloudAccount> accounting = currentCloudAccount(*container);
        CloudAccount account = co_await std::move(accounting);
        // The next line reads revision_, a member, so the page has to be tested first. When it has
        // gone, nothing is uploaded.
        if (!self) co_return;
        QCoro::Task<Json> pushing = sync->push(std::move(key), revision_, std::move(account));
        const Json answer = co_await std::move(pushing);
        if (!self) co_return;
        const auto errorField = answer.find("error");
        if (errorField != answer.end() && *errorField == "revision_conflict") {
            const auto current = answer.find("current");
            if (current != answer.end() && current->is_object()) {
                if (const auto seen = revisionOf(*current)) revision_ = seen;
            }
            error = QStringLiteral("云端有更新的修订，请先拉取再上传（当前云端修订 ") + revisionText(revision_) +
                    QStringLiteral("）");
        } else {
            // Takes over whatever the answer holds: {"revision": 8} stores 8 and shows "修订 8",
            // while an answer without an integer revision clears the stored one and shows "-".
            revision_ = revisionOf(answer);
            status = QStringLiteral("已上传（修订 ") + revisionText(revision_) + QStringLiteral("）");
        }
    } catch (const std::exception& e) {
        error = virel::errorText(e);
    }
    // Once busy is set, the returns above are taken only when the page is gone, so a living page
    // gets its buttons back here after a caught error too.
    if (!self) co_return;
    setTexts(status, error);
    setBusy(false);
}

// A dismissed dialog gives no result and counts as a refusal, as does any result other than
// Accepted. Nothing after the wait touches the page, so the caller has to test whether it still
// exists.
QCoro::Task<bool> CloudSyncPage::confirmReplace() {
    auto* dialog = new ConfirmReplaceDialog(this);
    QCoro::Task<std::optional<int>> showing = design::showModal(dialog, design::OutsideTap::dismiss);
    const std::optional<int> result = co_await std::move(showing);
    co_return result&&* result == QDialog::Accepted;
}

QCoro::Task<void> CloudSyncPage::pullVault(bool merge) {
    if (busy_) co_return;
    // Set before the questions are asked, so no other transfer can start while a dialog is open.
    // Each refusal below therefore has to release it.
    setBusy(true);
    setTexts(std::nullopt, std::nullopt);
    QPointer<CloudSyncPage> self(this);
    ProviderContainer* container = &container_;
    if (!merge) {
        QCoro::Task<bool> confirming = confirmReplace();
        const bool confirmed = co_await std::move(confirming);
        if (!self) co_return;
        if (!confirmed) {
            setBusy(false);
            co_return;
        }
    }
    // Asked for in both modes and even when the vault is unlocked: the key for the pulled content
    // is derived from this password and the vault record handed to the resolver.
    QCoro::Task<std::optional<QString>> asking = MasterPasswordDialog::ask(this);
    std::optional<QString> password = co_await std::move(asking);
    if (!self) co_return;
    // Cancelling and confirming an empty field are treated alike: nothing is fetched and no
    // message appears.
    if (!password || password->isEmpty()) {
        setBusy(false);
        co_return;
    }

    std::optional<QString> status, error;
    bool relocked = false;
    try {
        // From here to the end of the try the work uses only locals and the container, apart from
        // the guarded revision_ update. A pull that has begun therefore carries on to its end even
        // if the page is closed.
        QFuture<std::shared_ptr<VaultService>> vaultReady = container->read(vaultServiceProvider);
        const std::shared_ptr<VaultService> vault = co_await vaultReady;
        QFuture<std::shared_ptr<CloudSyncService>> syncReady = container->read(cloudSyncServiceProvider);
        const std::shared_ptr<CloudSyncService> sync = co_await syncReady;
        QCoro::Task<CloudAccount> accounting = currentCloudAccount(*container);
        CloudAccount account = co_await std::move(accounting);
        QCoro::Task<Json> pulling = sync->pull(std::move(account));
        const Json answer = co_await std::move(pulling);
        const auto empty = answer.find("empty");
        // Only the JSON value true matches. In that case nothing is applied, the local vault is
        // left alone even in replace mode, and the assets are not refreshed.
        if (empty != answer.end() && *empty == true) {
            status = QStringLiteral("云端尚无数据，请先在一台设备上「上传」。");
        } else {
            // A locked vault is allowed here, unlike in pushVault: an empty key is passed and the
            // resolver supplies the key derived from the password.
            BackupKey localKey = vault->isUnlocked() ? vault->dataKey() : BackupKey();
            QCoro::Task<SyncPullResult> applying = sync->applyPull(merge, answer, resolverFor(*password), localKey);
            // Gives up this coroutine's own handle on the key before the wait instead of at the
            // end of the scope.
            localKey.reset();
            const SyncPullResult result = co_await std::move(applying);
            if (result.needsRelock) {
                // The local key material was replaced: lock without closing the live sessions (the vault gate
                // then asks for the cloud vault's password). This takes the page down with the shell.
                QCoro::Task<void> locking = vault->lock();
                co_await std::move(locking);
                // Set only after lock() has completed. If lock() throws, the flag keeps its value
                // and the error is shown instead.
                container->set(vaultUnlockedProvider, false);
                relocked = true;
            }
            const std::optional<qint64> revision = revisionOf(answer);
            // The lock above may have taken the page down, so only the member update is guarded.
            // The local copy serves the message below.
            if (self) revision_ = revision;
            if (merge) {
                // The whole concatenation is the second branch of the condition, so the revision
                // appears only when the vault was not relocked: revision 12 then gives "已合并云端配置（修订
                // 12）。本机独有资产仍保留。".
                status = relocked ? QStringLiteral("已合并云端配置。保险库已锁定，请用同一主密码重新解锁。")
                                  : QStringLiteral("已合并云端配置（修订 ") + revisionText(revision) +
                                        QStringLiteral("）。本机独有资产仍保留。");
            } else {
                status = relocked ? QStringLiteral("已用云端配置覆盖本机。保险库已锁定，请用同一主密码重新解锁。")
                                  : QStringLiteral("已用云端配置覆盖本机（修订 ") + revisionText(revision) +
                                        QStringLiteral("）。");
            }
            // Runs after both kinds of pull, with or without the page, because the stored assets
            // may have changed under whatever else shows them.
            raiseAssetsRefresh(*container);
        }
    } catch (const std::exception& e) {
        error = virel::errorText(e);
    }
    wipeText(*password);
    if (!self) co_return;
    setTexts(status, error);
    setBusy(false);
}

}  // namespace virel
