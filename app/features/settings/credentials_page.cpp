/*
 * Lists the stored credentials and deletes one after a confirmation. Each read takes a number from
 * the list body and delivers its rows under that number, so a slow, older read cannot replace a
 * newer one. A row's delete action opens the question, and a successful deletion reloads the whole
 * list from the catalogue. The coroutines outlive the calls that start them, so they test a
 * QPointer to the page after waiting.
 */
#include "app/features/settings/credentials_page.h"

#include "app/application/credentials/credential_catalog_providers.h"
#include "app/core/di/provider_container.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"
#include "app/features/settings/credential_icons.h"
#include "app/features/settings/delete_question_dialog.h"
#include "app/features/settings/settings_list_body.h"
#include "app/features/settings/settings_list_row.h"
#include "virel_design/src/controls/hud_panel.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

namespace virel {

QString credentialSubtitle(const Credential& credential) {
    return credentialKindName(credential.kind) + QStringLiteral(" · 密文 ") +
           QString::number(credential.ciphertext.size()) + QStringLiteral("B");
}

CredentialsPage::CredentialsPage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("credentialsPage"));
    design::HudPanel::markChamfered(this);
    auto* column = new QVBoxLayout(this);
    // Inside the 1-px border, clear of the cut corners.
    column->setContentsMargins(1, design::HudPanel::kChamfer / 2, 1, design::HudPanel::kChamfer / 2);
    list_ = new SettingsListBody(QStringLiteral("尚无凭据。在资产编辑中填写密码/私钥即可自动入库（仅存密文）。"), this);
    column->addWidget(list_);
    // Comes last because read() uses list_ straight away, before its first wait.
    read();
}

void CredentialsPage::reload() {
    ++reloadCount_;
    read();
}

void CredentialsPage::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    p.fillPath(design::HudPanel::chamferPath(bounds), palette.panel());
    p.setPen(QPen(palette.border(), 1.0));
    p.setBrush(Qt::NoBrush);
    // A pen of width 1 is centred on its path, so the path is moved in by half a pixel. At the
    // left edge the stroke then covers 0 to 1 instead of -0.5 to 0.5, which the widget would clip.
    p.drawPath(design::HudPanel::chamferPath(bounds.adjusted(0.5, 0.5, -0.5, -0.5)));
}

QCoro::Task<void> CredentialsPage::read() {
    QPointer<CredentialsPage> self(this);
    const int reading = list_->beginRead();
    QList<Credential> credentials;
    try {
        const std::shared_ptr<CredentialCatalog> catalog = container_.read(credentialCatalogProvider);
        QCoro::Task<QList<Credential>> listing = catalog->credentials();
        credentials = co_await std::move(listing);
    } catch (const std::exception& e) {
        // The progress indicator stays: the list is read again when the page is opened again.
        logWarn(QStringLiteral("credentials not read: ") + errorText(e));
        // Returns without touching the page, so this path needs no test of self.
        co_return;
    }
    // The page test has to come first, since list_ is a member. The second test drops a result
    // that a later reload has overtaken; without it, a credential just deleted could reappear.
    if (!self || !list_->isNewest(reading)) co_return;
    QList<SettingsListRow*> rows;
    for (const Credential& credential : std::as_const(credentials)) {
        SettingsListRowSpec spec;
        spec.leading = credential.kind == CredentialKind::privateKey ? credentialKeyIcon() : credentialPasswordIcon();
        spec.title = credential.name;
        spec.titleFont = design::interfaceFont(14, 500);
        spec.subtitle = credentialSubtitle(credential);
        spec.subtitleFont = design::interfaceFont(11);
        spec.deleteLabel = QStringLiteral("删除");
        // The row keeps only what the question needs, never the cipher text.
        rows.append(new SettingsListRow(spec, [this, id = credential.id, name = credential.name] {
            confirmDelete(Credential{id, name});
        }));
    }
    list_->finishRead(reading, std::move(rows));
}

// The credential is taken by value, so it lives in the coroutine. The row that supplied it may be
// replaced by a reload while the question is open.
QCoro::Task<void> CredentialsPage::confirmDelete(Credential credential) {
    QPointer<CredentialsPage> self(this);
    ProviderContainer* container = &container_;
    QCoro::Task<bool> asking = DeleteQuestionDialog::ask(
        this, QStringLiteral("删除凭据？"),
        QStringLiteral("将删除「") + credential.name + QStringLiteral("」。绑定该凭据的资产需重新填写密码。"));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self) co_return;
    try {
        const std::shared_ptr<CredentialCatalog> catalog = container->read(credentialCatalogProvider);
        QCoro::Task<void> deleting = catalog->deleteCredential(credential.id);
        co_await std::move(deleting);
    } catch (const std::exception& e) {
        // The transaction left everything as it was: the row stays.
        logWarn(QStringLiteral("credential not deleted: ") + errorText(e));
        co_return;
    }
    // If the page closed during the deletion, the deletion still stands and only the reload is
    // skipped.
    if (self) self->reload();
}

}  // namespace virel
