/*
 * Asks the user to type an asset's name before it is deleted, then deletes it through the asset
 * catalog. The dialog compares the field with the name on every text change and enables its
 * confirm button from the result. The coroutine shows the dialog, waits for the answer and goes on
 * only if it was accepted and the widget that asked still exists. A failure of the delete ends in
 * the log and does not reach the caller.
 */
#include "app/features/assets/asset_delete_dialog.h"

#include "app/application/assets/asset_catalog_providers.h"
#include "app/core/di/provider_container.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"
#include "virel_design/src/controls/modal.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

namespace virel {

AssetDeleteDialog::AssetDeleteDialog(const QString& assetName, QWidget* parent)
    : design::QuestionDialog(QStringLiteral("删除资产？"), QStringLiteral("确认删除"), parent), name_(assetName) {
    setObjectName(QStringLiteral("assetDeleteDialog"));
    // VirelLabel paints the name as plain text, whatever it holds.
    auto* warning = new design::VirelLabel(QStringLiteral("将永久删除「") + name_ + QStringLiteral("」及其绑定关系。"),
                                           design::interfaceFont(14), design::VirelColorRole::textSecondary, body());
    warning->setWordWrap(true);
    content()->addWidget(warning);
    content()->addSpacing(12);
    auto* prompt = new design::VirelLabel(QStringLiteral("请输入名称「") + name_ + QStringLiteral("」确认："),
                                          design::interfaceFont(13), design::VirelColorRole::textSecondary, body());
    prompt->setWordWrap(true);
    content()->addWidget(prompt);
    content()->addSpacing(8);
    field_ = new QLineEdit(body());
    field_->setObjectName(QStringLiteral("assetDeleteName"));
    field_->setPlaceholderText(QStringLiteral("输入完整资产名"));
    content()->addWidget(field_);
    // textChanged fires only on a change, so the button has to start disabled by hand.
    confirmButton()->setEnabled(false);
    connect(field_, &QLineEdit::textChanged, this, [this] { confirmButton()->setEnabled(mayConfirm()); });
    field_->setFocus();
}

void AssetDeleteDialog::showEvent(QShowEvent* event) {
    design::QuestionDialog::showEvent(event);
    // The base class's show handling runs first, so the name field has the focus last and typing
    // starts there.
    field_->setFocus();
}

// Blanks are trimmed from the typed text, and the comparison is case-sensitive: with the name
// "web-1", " web-1 " passes and "Web-1" does not.
bool AssetDeleteDialog::mayConfirm() const { return field_->text().trimmed() == name_; }

// The asset is taken by value because the coroutine outlives the call that started it; the
// container is a reference and must stay valid until the delete ends.
QCoro::Task<void> confirmAndDeleteAsset(QPointer<QWidget> context, ProviderContainer& container, Asset asset) {
    if (!context) co_return;
    auto* dialog = new AssetDeleteDialog(asset.name, context->window());
    // If the asking widget goes away while the question is open, the dialog is rejected and the
    // wait below ends.
    QObject::connect(context.data(), &QObject::destroyed, dialog, &QDialog::reject);
    QCoro::Task<std::optional<int>> asking = design::showModal(dialog, design::OutsideTap::ignore);
    const std::optional<int> answer = co_await std::move(asking);
    // The context is tested again because it may have been destroyed during the wait.
    if (!answer || *answer != QDialog::Accepted || !context) co_return;
    try {
        QCoro::Task<void> deleting = container.read(assetCatalogProvider)->remove(asset.id);
        co_await std::move(deleting);
    } catch (const std::exception& e) {
        // The transaction left the asset as it was; the card simply stays.
        logWarn(QStringLiteral("asset not deleted: ") + errorText(e));
    }
}

}  // namespace virel
