/*
 * Runs the editor for one asset, from picking a type to writing the result through the asset
 * catalog. Two page stacks, one for the body and one for the footer, switch together between
 * picker and form according to typeChosen_. A save validates the form, encrypts a typed secret,
 * fills one save plan and hands it to the catalog, then sets the outcome before it closes the
 * dialog. Work that waits can outlast the dialog, so the coroutines watch it through a QPointer
 * and check closed_ before they touch it again. The free functions show the editor and store a
 * credential without it.
 */
#include "app/features/assets/asset_editor_dialog.h"

#include "app/application/assets/asset_catalog_providers.h"
#include "app/application/vault/vault_providers.h"
#include "app/core/errors/virel_exception.h"
#include "app/features/assets/asset_editor_form.h"
#include "app/features/assets/asset_providers.h"
#include "app/features/assets/type_pick_card.h"
#include "virel_design/src/controls/hud_panel.h"
#include "virel_design/src/controls/text_button.h"
#include "virel_design/src/controls/virel_dialog_actions.h"
#include "virel_design/src/controls/virel_dialog_scroll_body.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QUuid>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

#include <memory>

namespace virel {
namespace {

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// A page of the stack that takes only its current page's height, so that the dialog fits the page shown.
class PageStack : public QStackedWidget {
  public:
    using QStackedWidget::QStackedWidget;
    // QStackedWidget's own hint is the largest of its pages, which would keep the short picker as
    // tall as the form. The stacks are handed to the shell while still empty, hence the case
    // without a current page.
    QSize sizeHint() const override { return currentWidget() ? currentWidget()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return currentWidget() ? currentWidget()->minimumSizeHint() : QSize(); }
};

// The credential row for a secret, encrypted under the vault's data key.
QCoro::Task<Credential> encryptedCredential(ProviderContainer& container, QString id, CredentialKind kind, QString name,
                                            QString secret, QString passphrase) {
    // The secret, passphrase and names are coroutine parameters held by value, so they survive
    // each wait here; the container must outlive the call.
    QFuture<std::shared_ptr<VaultService>> serviceFuture = container.read(vaultServiceProvider);
    std::shared_ptr<VaultService> service = co_await serviceFuture;
    Credential credential;
    credential.id = std::move(id);
    credential.name = std::move(name);
    credential.kind = kind;
    QFuture<QString> sealing = service->encryptSecret(secret);
    credential.ciphertext = co_await sealing;
    // An empty passphrase is not encrypted, so the field keeps its default and "no passphrase"
    // stays distinct from an encrypted empty text.
    if (!passphrase.isEmpty()) {
        QFuture<QString> sealingPassphrase = service->encryptSecret(passphrase);
        credential.passphraseCiphertext = co_await sealingPassphrase;
    }
    co_return credential;
}

}  // namespace

const QList<AssetType>& AssetEditorDialog::pickerTypes() {
    static const QList<AssetType> types{AssetType::host,     AssetType::baota, AssetType::mysql,
                                        AssetType::postgres, AssetType::redis, AssetType::note};
    return types;
}

// typeChosen_ is set from the member asset_, not from the parameter, which has been moved from by
// then; this relies on asset_ being declared first.
AssetEditorDialog::AssetEditorDialog(ProviderContainer& container, std::optional<Asset> asset, QWidget* parent)
    : VirelDialogShell(QString(), new PageStack, new PageStack, nullptr, kMaxWidth, parent),
      container_(container),
      asset_(std::move(asset)),
      newAssetId_(newId()),
      newCredentialId_(newId()),
      newTagId_(newId()),
      newLinkId_(newId()),
      typeChosen_(asset_.has_value()) {
    setObjectName(QStringLiteral("assetEditorDialog"));
    // These are the two PageStack objects passed to the base constructor, which is what makes the
    // casts valid. Both must get their pages in the same order, picker at index 0 and form at
    // index 1, because showPage uses one index for both.
    pages_ = static_cast<QStackedWidget*>(panel()->child());
    footers_ = static_cast<QStackedWidget*>(panel()->footer());

    // The picker.
    auto* cardsBox = new QWidget;
    cardsBox->setAutoFillBackground(false);
    auto* cardColumn = new QVBoxLayout(cardsBox);
    cardColumn->setContentsMargins(16, 8, 16, 12);
    cardColumn->setSpacing(10);
    for (AssetType type : pickerTypes()) {
        auto* card = new TypePickCard(type, cardsBox);
        connect(card, &QAbstractButton::clicked, this, [this, type] { pickType(type); });
        cardColumn->addWidget(card);
        cards_.append(card);
    }
    pages_->addWidget(new design::VirelDialogScrollBody(cardsBox));
    auto* pickerFooter = new QWidget;
    auto* pickerRow = new QHBoxLayout(pickerFooter);
    pickerRow->setContentsMargins(12, 8, 12, 8);
    pickerRow->addStretch(1);
    pickerCancel_ = new design::TextButton(QStringLiteral("取消"), pickerFooter);
    connect(pickerCancel_, &QAbstractButton::clicked, this, [this] { dismissCancel(); });
    pickerRow->addWidget(pickerCancel_);
    footers_->addWidget(pickerFooter);

    // The form.
    form_ = new AssetEditorForm(asset_.has_value());
    pages_->addWidget(new design::VirelDialogScrollBody(form_));
    auto* formFooter = new QWidget;
    auto* footerColumn = new QVBoxLayout(formFooter);
    footerColumn->setContentsMargins(16, 8, 16, 12);
    footerColumn->setSpacing(8);
    errorLabel_ =
        new design::VirelLabel(QString(), design::interfaceFont(12), design::VirelColorRole::danger, formFooter);
    errorLabel_->setObjectName(QStringLiteral("assetEditorError"));
    errorLabel_->setWordWrap(true);
    errorLabel_->hide();
    footerColumn->addWidget(errorLabel_);
    actions_ = new design::VirelDialogActions(
        QString(), [this] { save(); }, [this] { dismissCancel(); }, false, formFooter);
    footerColumn->addWidget(actions_);
    footers_->addWidget(formFooter);

    repick_ = new design::TextButton(QStringLiteral("重选类型"));
    repick_->setObjectName(QStringLiteral("assetRepick"));
    connect(repick_, &QAbstractButton::clicked, this, [this] {
        // runSave reads the type before it waits for the encryption and most of the fields after
        // it, so a new type picked in between would mix two types in one saved asset.
        if (saving_) return;
        typeChosen_ = false;
        setError(std::nullopt);
        showPage();
    });
    panel()->setTrailing(repick_);
    connect(form_, &AssetEditorForm::changed, this, [this] { actions_->setConfirmLabel(confirmLabel()); });

    if (asset_) {
        const Asset& a = *asset_;
        form_->nameField()->setText(a.name);
        form_->hostField()->setText(a.host.value_or(QString()));
        // An asset stored without a port shows the default port of its type.
        form_->portField()->setText(QString::number(a.port.value_or(defaultPort(a.type))));
        form_->usernameField()->setText(a.username.value_or(QStringLiteral("root")));
        form_->databaseField()->setText(a.databaseName.value_or(QString()));
        form_->notesField()->setPlainText(a.notes);
        // For a panel asset the database name holds the URL scheme, as runSave writes it. Anything
        // but "http", a missing value included, counts as HTTPS.
        form_->setUseHttps(a.databaseName != QStringLiteral("http"));
        form_->setOpenAfterSave(false);
        form_->setType(a.type);
    } else {
        form_->portField()->setText(QString::number(defaultPort(AssetType::host)));
        form_->usernameField()->setText(QStringLiteral("root"));
    }
    // Programmatic start texts are no edits the user could undo.
    showPage();
    // The task is not awaited: QCoro starts it at once and it goes on after the constructor
    // returns, so the dialog can be shown before the link candidates arrive.
    loadLinkCandidates();
}

AssetEditorDialog::~AssetEditorDialog() {
    // Covers a dialog destroyed without passing through done(). The form still exists here, since
    // child widgets are deleted later, in the base class's destructor.
    if (form_) form_->wipeSecrets();
}

// Gives null for a type that has no card in the picker.
TypePickCard* AssetEditorDialog::typeCard(AssetType type) const {
    for (TypePickCard* card : cards_) {
        if (card->type() == type) return card;
    }
    return nullptr;
}

QString AssetEditorDialog::confirmLabel() const {
    if (asset_) return QStringLiteral("保存修改");
    const AssetType type = form_->type();
    // A note has nothing to connect to, so it gets the plain label even when opening after the
    // save is switched on.
    if (!form_->openAfterSave() || type == AssetType::note) return QStringLiteral("保存");
    if (type == AssetType::baota) return QStringLiteral("保存并打开面板");
    return QStringLiteral("保存并连接");
}

// Brings the pages, title, repick button and confirm label in line with typeChosen_; call it after
// each change of that flag.
void AssetEditorDialog::showPage() {
    pages_->setCurrentIndex(typeChosen_ ? 1 : 0);
    footers_->setCurrentIndex(typeChosen_ ? 1 : 0);
    if (!typeChosen_) {
        panel()->setTitle(QStringLiteral("新建资产 · 选类型"));
    } else {
        panel()->setTitle(asset_ ? QStringLiteral("编辑资产") : QStringLiteral("新建资产 · 填写信息"));
    }
    // An existing asset keeps its type, so it is never offered the way back to the picker.
    repick_->setVisible(typeChosen_ && !asset_);
    actions_->setConfirmLabel(confirmLabel());
    // The stacks' size hints depend on the current page, and layouts cache hints, so the change
    // must be announced for the dialog to take the new page's height.
    pages_->updateGeometry();
    footers_->updateGeometry();
}

void AssetEditorDialog::setError(std::optional<QString> text) {
    error_ = std::move(text);
    errorLabel_->setText(error_.value_or(QString()));
    // Without an error the label is hidden and not just emptied, so the footer's layout keeps no
    // room for it.
    errorLabel_->setVisible(error_.has_value());
}

void AssetEditorDialog::setSaving(bool saving) {
    saving_ = saving;
    actions_->setBusy(saving);
    repick_->setEnabled(!saving);
}

// Each pick overwrites the port, even one typed before going back to the picker, so that it
// belongs to the new type.
void AssetEditorDialog::pickType(AssetType type) {
    form_->portField()->setText(QString::number(defaultPort(type)));
    form_->setOpenAfterSave(type != AssetType::note);
    if (type == AssetType::mysql) form_->usernameField()->setText(QStringLiteral("root"));
    if (type == AssetType::postgres) form_->usernameField()->setText(QStringLiteral("postgres"));
    if (type == AssetType::redis || type == AssetType::baota) form_->usernameField()->setText(QString());
    if (type == AssetType::baota) {
        form_->setCredentialKind(CredentialKind::password);
        form_->setUseHttps(true);
    }
    form_->setType(type);
    setError(std::nullopt);
    typeChosen_ = true;
    showPage();
}

QCoro::Task<void> AssetEditorDialog::loadLinkCandidates() {
    QPointer<AssetEditorDialog> self(this);
    // The id is copied before the first wait, because the dialog and its asset_ may be gone when
    // the coroutine resumes.
    const std::optional<QString> editedId = asset_ ? std::optional<QString>(asset_->id) : std::nullopt;
    QList<Asset> all;
    std::optional<QString> target;
    try {
        const std::shared_ptr<AssetCatalog> catalog = container_.read(assetCatalogProvider);
        QCoro::Task<QList<Asset>> listing = catalog->list();
        all = co_await std::move(listing);
        // If reading the links throws, the list above is already filled, so the candidates are
        // still offered, just with none preselected.
        if (editedId) {
            QCoro::Task<QList<AssetLink>> reading = catalog->linksFor(*editedId);
            const QList<AssetLink> links = co_await std::move(reading);
            // A panel's own "baota_on" link wins; otherwise the first "related" link at either end.
            for (const AssetLink& link : links) {
                // This test ignores a target found earlier, while the "related" test below needs
                // an empty one. With "related" to A, "related" to B and then the panel's
                // "baota_on" to C, the target becomes A, stays A and ends as C.
                if (link.relation == QStringLiteral("baota_on") && link.fromAssetId == *editedId) {
                    target = link.toAssetId;
                    break;
                }
                if (!target && link.relation == QStringLiteral("related")) {
                    if (link.fromAssetId == *editedId)
                        target = link.toAssetId;
                    else if (link.toAssetId == *editedId)
                        target = link.fromAssetId;
                }
            }
        }
    } catch (const std::exception&) {
        // Without candidates the choice offers "不关联" alone; the save reports a database that is not there.
    }
    if (!self) co_return;
    QList<Asset> candidates;
    for (const Asset& a : all) {
        // The edited asset is left out so that it cannot be linked to itself; a new asset is not
        // in the list yet.
        if (!editedId || a.id != *editedId) candidates.append(a);
    }
    form_->setLinkCandidates(std::move(candidates), target);
    // Set after a failed load too: it tells that the attempt has ended, not that there are
    // candidates.
    candidatesLoaded_ = true;
}

QCoro::Task<void> AssetEditorDialog::save() {
    // A second confirm during a running save, or one after the dialog has closed, does nothing.
    if (saving_ || closed_) co_return;
    if (const std::optional<QString> message = form_->validate()) {
        setError(message);
        co_return;
    }
    QPointer<AssetEditorDialog> self(this);
    setSaving(true);
    setError(std::nullopt);
    QCoro::Task<void> running = runSave();
    co_await std::move(running);
    // After a successful save accept() has already set closed_, so only a failed save makes the
    // form usable again.
    if (self && !closed_) setSaving(false);
}

QCoro::Task<void> AssetEditorDialog::runSave() {
    QPointer<AssetEditorDialog> self(this);
    try {
        const std::shared_ptr<AssetCatalog> catalog = container_.read(assetCatalogProvider);

        const QString name = form_->nameField()->text().trimmed();
        const AssetType type = form_->type();
        AssetSave plan;
        Asset& a = plan.asset;
        a.id = asset_ ? asset_->id : newAssetId_;
        // With no secret typed, an edited asset keeps the credential it had and a new one gets
        // none.
        a.credentialId = asset_ ? asset_->credentialId : std::nullopt;
        const QString secret = form_->secretText();
        if (!secret.isEmpty()) {
            QCoro::Task<Credential> sealing =
                encryptedCredential(container_, newCredentialId_, form_->credentialKind(),
                                    name + QStringLiteral("-cred"), secret, form_->passphraseText());
            plan.credential = co_await std::move(sealing);
            // Closing the dialog during the encryption ends the save here, before anything is
            // written.
            if (!self || closed_) co_return;
            a.credentialId = plan.credential->id;
        }
        // Turns a blank field into "no value", so that an empty text is not stored in its place.
        auto optionalText = [](const QString& text) {
            return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        };
        a.name = name;
        a.type = type;
        a.folderId = std::nullopt;
        a.host = optionalText(form_->hostField()->text().trimmed());
        a.port = readIntegerText(form_->portField()->text().trimmed());
        a.username = optionalText(form_->usernameField()->text().trimmed());
        // A panel has no database, so this field carries its scheme, "https" or "http"; the
        // constructor reads it back from there.
        a.databaseName = type == AssetType::baota ? std::optional<QString>(form_->useHttps() ? QStringLiteral("https")
                                                                                             : QStringLiteral("http"))
                                                  : optionalText(form_->databaseField()->text().trimmed());
        a.notes = form_->notesField()->toPlainText().trimmed();
        a.sortOrder = 0;
        const Timestamp now = Timestamp::nowUtc();
        // An edit keeps the first creation time if there is one. The clock is read once, so a new
        // asset has equal creation and update times.
        a.createdAt = asset_ && asset_->createdAt ? asset_->createdAt : std::optional<Timestamp>(now);
        a.updatedAt = now;

        const QString tag = form_->tagField()->text().trimmed();
        if (!tag.isEmpty()) {
            plan.tagName = tag;
            plan.newTagId = newTagId_;
        }
        plan.dropPanelLinks = type == AssetType::baota;
        if (const std::optional<QString>& target = form_->linkTargetId()) {
            AssetLink link;
            link.id = newLinkId_;
            link.fromAssetId = a.id;
            link.toAssetId = *target;
            // The link runs from the saved asset to the chosen one; loadLinkCandidates depends on
            // this direction when it looks for a panel's "baota_on" link.
            link.relation = type == AssetType::baota ? QStringLiteral("baota_on") : QStringLiteral("related");
            plan.link = link;
        }
        // Copied now because a refers into plan, which is moved away in the next statement.
        const Asset written = a;
        // The catalog reloads the list whoever opened the editor (the shell's new-asset action, a card's edit,
        // the page) once the typed secrets are wiped, also when the dialog was closed while the write ran: the
        // caller then receives nothing, but what was written must not stay hidden from the list.
        QCoro::Task<void> writing = catalog->save(std::move(plan), [self] {
            if (self) self->form_->wipeSecrets();
        });
        co_await std::move(writing);
        // A dialog closed during the write stops here without an outcome, but the write itself is
        // not taken back.
        if (!self || closed_) co_return;

        // Opening needs a new asset with a credential: a new host saved without a secret still
        // closes with an outcome, but one that holds no asset.
        const bool openNow = form_->openAfterSave() && !asset_ && written.credentialId && type != AssetType::note;
        // Must come before accept(), because showAssetEditor copies the outcome when the dialog
        // emits finished.
        outcome_ = AssetEditorOutcome{openNow ? std::optional<Asset>(written) : std::nullopt};
        accept();
    } catch (const std::exception& e) {
        if (self && !closed_) setError(QStringLiteral("保存失败：") + errorText(e));
    }
}

void AssetEditorDialog::dismissCancel() {
    if (closed_) return;
    reject();
}

// Both accept() and reject() end here. closed_ is set before the base class runs, so code reached
// from the finished signal already sees a closed dialog, and a second call is ignored.
void AssetEditorDialog::done(int result) {
    if (closed_) return;
    closed_ = true;
    form_->wipeSecrets();
    VirelDialogShell::done(result);
}

QCoro::Task<std::optional<AssetEditorOutcome>> showAssetEditor(QWidget* parent, ProviderContainer& container,
                                                               std::optional<Asset> asset, design::OutsideTap outside) {
    auto* dialog = new AssetEditorDialog(container, std::move(asset), parent);
    // The outcome is taken when the dialog finishes, before its deferred deletion.
    auto outcome = std::make_shared<std::optional<AssetEditorOutcome>>();
    // The shared pointer lets the handler and the waiting coroutine use the same slot, so the
    // result can be read below without touching the dialog.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, outcome] { *outcome = dialog->outcome(); });
    QCoro::Task<std::optional<int>> closing = design::showModal(dialog, outside);
    // The result code is not used: the outcome is set only by a successful save, so its absence
    // already tells of any other closing.
    co_await std::move(closing);
    co_return *outcome;
}

// Unlike the dialog, this makes a new id on each call, so a retry does not reuse the earlier one.
// Errors from encrypting or storing go to the caller, and the id is returned only once the row is
// stored.
QCoro::Task<QString> saveCredential(ProviderContainer& container, CredentialKind kind, QString name, QString secret,
                                    QString passphrase) {
    QCoro::Task<Credential> sealing =
        encryptedCredential(container, newId(), kind, std::move(name), std::move(secret), std::move(passphrase));
    const Credential credential = co_await std::move(sealing);
    QCoro::Task<void> storing = container.read(assetCatalogProvider)->storeCredential(credential);
    co_await std::move(storing);
    co_return credential.id;
}

}  // namespace virel
