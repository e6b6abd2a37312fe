#pragma once

#include "app/core/di/provider_container.h"
#include "app/domain/entities/asset.h"
#include "app/domain/entities/credential.h"
#include "virel_design/src/controls/modal.h"
#include "virel_design/src/controls/virel_dialog_shell.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QAbstractButton;
class QStackedWidget;

namespace virel {

class AssetEditorForm;
class TypePickCard;
namespace design {
class VirelDialogActions;
class VirelLabel;
}  // namespace design

// What a successful save of the editor tells its caller: the asset to open now, or none.
struct AssetEditorOutcome {
    std::optional<Asset> asset;
};

// The modal editor of one asset. A new asset starts on the type picker, then the form for that type; an
// existing one opens on the form and keeps its type. Confirm validates, encrypts an entered secret into a new
// credential, and writes credential, asset, tag and link in one transaction; it then raises the assets list's
// refresh counter and closes with an outcome. Every other way of closing (cancel, Escape, a tap outside) gives none and
// stops a running save at its next step. The ids of a new asset and of a new credential are made once per dialog, so
// that a confirm after a failure rewrites the same rows.
class AssetEditorDialog : public design::VirelDialogShell {
    Q_OBJECT
  public:
    static constexpr double kMaxWidth = 560;
    // The types of the picker, in its order.
    static const QList<AssetType>& pickerTypes();

    AssetEditorDialog(ProviderContainer& container, std::optional<Asset> asset, QWidget* parent);
    ~AssetEditorDialog() override;

    const std::optional<Asset>& asset() const { return asset_; }
    bool typeChosen() const { return typeChosen_; }
    bool saving() const { return saving_; }
    bool closed() const { return closed_; }
    bool linkCandidatesLoaded() const { return candidatesLoaded_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<AssetEditorOutcome>& outcome() const { return outcome_; }
    // The confirm button's text for the current state.
    QString confirmLabel() const;

    AssetEditorForm* form() const { return form_; }
    TypePickCard* typeCard(AssetType type) const;
    QAbstractButton* pickerCancelButton() const { return pickerCancel_; }
    QAbstractButton* repickButton() const { return repick_; }
    design::VirelDialogActions* actions() const { return actions_; }
    design::VirelLabel* errorLabel() const { return errorLabel_; }

    void pickType(AssetType type);
    QCoro::Task<void> save();
    void dismissCancel();

  public slots:
    void done(int result) override;

  private:
    QCoro::Task<void> loadLinkCandidates();
    QCoro::Task<void> runSave();
    void showPage();
    void setError(std::optional<QString> text);
    void setSaving(bool saving);

    ProviderContainer& container_;
    std::optional<Asset> asset_;
    QString newAssetId_;
    QString newCredentialId_;
    QString newTagId_;
    QString newLinkId_;
    bool typeChosen_ = false;
    bool saving_ = false;
    bool closed_ = false;
    bool candidatesLoaded_ = false;
    std::optional<QString> error_;
    std::optional<AssetEditorOutcome> outcome_;

    QStackedWidget* pages_ = nullptr;
    QStackedWidget* footers_ = nullptr;
    QList<TypePickCard*> cards_;
    QAbstractButton* pickerCancel_ = nullptr;
    QAbstractButton* repick_ = nullptr;
    AssetEditorForm* form_ = nullptr;
    design::VirelDialogActions* actions_ = nullptr;
    design::VirelLabel* errorLabel_ = nullptr;
};

// Shows the editor over parent's window and completes with its outcome once it has closed: an outcome after a
// successful save, nothing for every other way of closing.
QCoro::Task<std::optional<AssetEditorOutcome>> showAssetEditor(
    QWidget* parent, ProviderContainer& container, std::optional<Asset> asset,
    design::OutsideTap outside = design::OutsideTap::dismiss);

// Encrypts the secret (and a passphrase that is not empty) and stores them as a new credential; its id.
QCoro::Task<QString> saveCredential(ProviderContainer& container, CredentialKind kind, QString name, QString secret,
                                    QString passphrase);

}  // namespace virel
