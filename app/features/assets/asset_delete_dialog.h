#pragma once

#include "app/domain/entities/asset.h"
#include "virel_design/src/controls/question_dialog.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

class QLineEdit;

namespace virel {

class ProviderContainer;

// "删除资产？": the delete is confirmed by typing the asset's name; "确认删除" is enabled only while the typed
// text, without blanks around it, equals the name exactly. Shown with design::showModal, a tap beside it does not
// close it.
class AssetDeleteDialog : public design::QuestionDialog {
    Q_OBJECT
  public:
    AssetDeleteDialog(const QString& assetName, QWidget* parent);

    QLineEdit* nameField() const { return field_; }

  protected:
    void showEvent(QShowEvent* event) override;
    bool mayConfirm() const override;

  private:
    QString name_;
    QLineEdit* field_;
};

// Asks over the context's window; on yes deletes the asset through the catalog (its tag rows and links go with
// it; its credential, the tags, trusted keys, history and open sessions stay), which reloads the list wherever
// it is shown. A failed delete shows nothing.
QCoro::Task<void> confirmAndDeleteAsset(QPointer<QWidget> context, ProviderContainer& container, Asset asset);

}  // namespace virel
