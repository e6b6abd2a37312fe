#pragma once

#include "app/domain/entities/asset.h"

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>

class QAbstractButton;
class QLineEdit;

namespace virel {

class ProviderContainer;

// "删除资产？": the delete is confirmed by typing the asset's name; "确认删除" is enabled only while the typed
// text, without blanks around it, equals the name exactly. A tap beside the card does not close it.
class AssetDeleteDialog : public QDialog {
    Q_OBJECT
  public:
    AssetDeleteDialog(const QString& assetName, QWidget* parent);

    QLineEdit* nameField() const { return field_; }
    QAbstractButton* cancelButton() const { return cancel_; }
    QAbstractButton* confirmButton() const { return confirm_; }
    QWidget* card() const { return card_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QString name_;
    QWidget* card_;
    QLineEdit* field_;
    QAbstractButton* cancel_;
    QAbstractButton* confirm_;
};

// Asks over the context's window; on yes deletes the asset (its tag rows and links go with it; its credential,
// the tags, trusted keys, history and open sessions stay) and calls onChanged. A failed delete shows nothing.
QCoro::Task<void> confirmAndDeleteAsset(QPointer<QWidget> context, ProviderContainer& container, Asset asset,
                                        std::function<void()> onChanged);

}  // namespace virel
