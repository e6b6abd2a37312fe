/*
 * Lists the trusted SSH host keys in a titled panel and forgets one after a confirmation. The
 * constructor, the refresh button and a finished deletion all lead to read(), which numbers each
 * attempt through the list body so that only the newest one fills the list. Deletion goes by host
 * and port, and the list is then read again rather than edited in place. Waiting coroutines test a
 * QPointer before they use the page.
 */
#include "app/features/settings/host_keys_page.h"

#include "app/application/credentials/credential_catalog_providers.h"
#include "app/core/di/provider_container.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"
#include "app/features/settings/credential_icons.h"
#include "app/features/settings/delete_question_dialog.h"
#include "app/features/settings/settings_list_body.h"
#include "app/features/settings/settings_list_row.h"
#include "app/features/shell/shell_icon_look.h"
#include "virel_design/src/controls/fingerprint_label.h"
#include "virel_design/src/virel_fonts.h"

#include <QPointer>

#include <exception>

namespace virel {

QString hostKeyTitle(const SshHostKey& key) { return key.host + QLatin1Char(':') + QString::number(key.port); }

QString hostKeySubtitle(const SshHostKey& key) { return key.algorithm + QStringLiteral(" · ") + key.fingerprint; }

HostKeysPage::HostKeysPage(ProviderContainer& container, QWidget* parent)
    : HudPanel(nullptr, parent), container_(container) {
    setObjectName(QStringLiteral("hostKeysPage"));
    setTitle(QStringLiteral("SSH 主机密钥"));
    setPadding(QMargins(0, 0, 0, 0));
    setExpand(true);
    setHighlighted(false);
    refresh_ = new design::IconButton(listReloadIcon(), design::VirelColorRole::accent, QStringLiteral("刷新"),
                                      shellIconLook(16), [this] { reload(); });
    setTrailing(refresh_);
    // Built in the constructor's body, which is why the base class is given a null child and the
    // list is set afterwards. It has to exist before read() is called.
    list_ = new SettingsListBody(QStringLiteral("尚无已信任主机。首次 SSH/SFTP 连接成功后会自动记录指纹。"));
    setChild(list_);
    read();
}

// The refresh button can call this while an earlier read is still waiting. That read is not
// cancelled; its result is dropped when it arrives.
void HostKeysPage::reload() {
    ++reloadCount_;
    read();
}

QCoro::Task<void> HostKeysPage::read() {
    QPointer<HostKeysPage> self(this);
    const int reading = list_->beginRead();
    QList<SshHostKey> keys;
    try {
        const std::shared_ptr<CredentialCatalog> catalog = container_.read(credentialCatalogProvider);
        QCoro::Task<QList<SshHostKey>> listing = catalog->hostKeys();
        keys = co_await std::move(listing);
    } catch (const std::exception& e) {
        // The progress indicator stays; the refresh button reads again.
        logWarn(QStringLiteral("trusted host keys not read: ") + errorText(e));
        co_return;
    }
    // Tests the page before the member list_, then discards the keys if another read has started
    // since.
    if (!self || !list_->isNewest(reading)) co_return;
    QList<SettingsListRow*> rows;
    for (const SshHostKey& key : std::as_const(keys)) {
        SettingsListRowSpec spec;
        spec.title = hostKeyTitle(key);
        spec.titleFont = design::monoFont(14, 500);
        spec.subtitle = hostKeySubtitle(key);
        // With monospaced fallbacks, so that I, l and 1 stay apart wherever the family is missing.
        spec.subtitleFont = design::FingerprintLabel::fingerprintFont(11);
        spec.subtitleMaxLines = 2;
        spec.deleteLabel = QStringLiteral("删除信任");
        // Captures copies of the host and port, the pair that forgetHostKey takes, because the key
        // list is gone by the time the button is pressed.
        rows.append(new SettingsListRow(spec, [this, host = key.host, port = key.port] { confirmDelete(host, port); }));
    }
    list_->finishRead(reading, std::move(rows));
}

// Host and port are held by value through both waits, so the row that asked may disappear
// meanwhile.
QCoro::Task<void> HostKeysPage::confirmDelete(QString host, int port) {
    QPointer<HostKeysPage> self(this);
    ProviderContainer* container = &container_;
    // The adapter stores a first-seen key without asking, so the text says what the next connection does.
    const QString address = host + QLatin1Char(':') + QString::number(port);
    QCoro::Task<bool> asking = DeleteQuestionDialog::ask(
        this, QStringLiteral("删除主机密钥？"),
        QStringLiteral("下次连接 ") + address +
            QStringLiteral(" 将自动信任届时遇到的主机密钥。若当前网络不可信，请勿随意删除后重连。"));
    const bool confirmed = co_await std::move(asking);
    // Only an explicit yes with the page still alive goes on to forget the key.
    if (!confirmed || !self) co_return;
    try {
        const std::shared_ptr<CredentialCatalog> catalog = container->read(credentialCatalogProvider);
        QCoro::Task<void> forgetting = catalog->forgetHostKey(host, port);
        co_await std::move(forgetting);
    } catch (const std::exception& e) {
        logWarn(QStringLiteral("host key not forgotten: ") + errorText(e));
        // The list is not reloaded after a failure, so the row stays and the deletion can be tried
        // again.
        co_return;
    }
    if (self) self->reload();
}

}  // namespace virel
