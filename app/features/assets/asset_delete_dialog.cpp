#include "app/features/assets/asset_delete_dialog.h"

#include "app/core/di/provider_container.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"
#include "app/data/repositories/repository_providers.h"
#include "app/features/assets/asset_dialog_parts.h"
#include "app/features/common/modal.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

namespace virel {

AssetDeleteDialog::AssetDeleteDialog(const QString& assetName, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), name_(assetName) {
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    setObjectName(QStringLiteral("assetDeleteDialog"));
    card_ = new AssetDialogCard(this);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(0);
    column->addWidget(new design::VirelLabel(QStringLiteral("删除资产？"), design::interfaceFont(18, 600),
                                             design::VirelColorRole::text, card_));
    column->addSpacing(16);
    // VirelLabel paints the name as plain text, whatever it holds.
    auto* warning = new design::VirelLabel(QStringLiteral("将永久删除「") + name_ + QStringLiteral("」及其绑定关系。"),
                                           design::interfaceFont(14), design::VirelColorRole::textSecondary, card_);
    warning->setWordWrap(true);
    column->addWidget(warning);
    column->addSpacing(12);
    auto* prompt = new design::VirelLabel(QStringLiteral("请输入名称「") + name_ + QStringLiteral("」确认："),
                                          design::interfaceFont(13), design::VirelColorRole::textSecondary, card_);
    prompt->setWordWrap(true);
    column->addWidget(prompt);
    column->addSpacing(8);
    field_ = new QLineEdit(card_);
    field_->setObjectName(QStringLiteral("assetDeleteName"));
    field_->setPlaceholderText(QStringLiteral("输入完整资产名"));
    column->addWidget(field_);
    column->addSpacing(24);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    cancel_ = new AssetDialogButton(QStringLiteral("取消"), AssetDialogButton::Style::text, card_);
    confirm_ = new AssetDialogButton(QStringLiteral("确认删除"), AssetDialogButton::Style::danger, card_);
    confirm_->setEnabled(false);
    actions->addWidget(cancel_);
    actions->addWidget(confirm_);
    column->addLayout(actions);
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QAbstractButton::clicked, this, [this] {
        if (field_->text().trimmed() == name_) accept();
    });
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        confirm_->setEnabled(text.trimmed() == name_);
        confirm_->update();
    });
    field_->setFocus();
}

void AssetDeleteDialog::showEvent(QShowEvent* event) {
    coverParentWindow(this, card_);
    QDialog::showEvent(event);
    field_->setFocus();
}

void AssetDeleteDialog::paintEvent(QPaintEvent*) { paintScrim(this); }

QCoro::Task<void> confirmAndDeleteAsset(QPointer<QWidget> context, ProviderContainer& container, Asset asset,
                                        std::function<void()> onChanged) {
    if (!context) co_return;
    auto* dialog = new AssetDeleteDialog(asset.name, context->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(context.data(), &QObject::destroyed, dialog, &QDialog::reject);
    dialog->open();
    const std::optional<int> answer = co_await dialogOutcome(dialog);
    if (!answer || *answer != QDialog::Accepted || !context) co_return;
    try {
        QFuture<std::shared_ptr<AssetRepository>> repositoryFuture = container.read(assetRepositoryProvider);
        std::shared_ptr<AssetRepository> repository = co_await repositoryFuture;
        QCoro::Task<void> deleting = repository->deleteAsset(asset.id);
        co_await std::move(deleting);
    } catch (const std::exception& e) {
        // The transaction left the asset as it was; the card simply stays.
        logWarn(QStringLiteral("asset not deleted: ") + errorText(e));
        co_return;
    }
    // The asset is gone whatever became of the screen: the list reloads wherever it is shown.
    if (onChanged) onChanged();
}

}  // namespace virel
