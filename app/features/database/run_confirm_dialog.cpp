/*
 * Shows the text about to run and waits for a yes or no, closing itself when the widget that asked
 * is destroyed.
 */
#include "app/features/database/run_confirm_dialog.h"

#include "app/features/database/selectable_text.h"
#include "virel_design/src/controls/modal.h"
#include "virel_design/src/virel_fonts.h"

#include <QVBoxLayout>

namespace virel {

RunConfirmDialog::RunConfirmDialog(const QString& text, QWidget* parent)
    : QuestionDialog(QStringLiteral("确认执行"), QStringLiteral("执行"), parent), text_(text) {
    setObjectName(QStringLiteral("runConfirm"));
    auto* shown = new SelectableText(text, design::monoFont(13), design::VirelColorRole::textSecondary, body());
    shown->setWordWrap(true);
    content()->addWidget(shown);
}

QCoro::Task<bool> RunConfirmDialog::ask(QPointer<QWidget> context, QString text) {
    // The context is held weakly and may be gone before the coroutine starts, which counts as no.
    if (!context) co_return false;
    auto* dialog = new RunConfirmDialog(text, context->window());
    QObject::connect(context.data(), &QObject::destroyed, dialog, &QDialog::reject);
    QCoro::Task<std::optional<int>> asking = design::showModal(dialog, design::OutsideTap::dismiss);
    const std::optional<int> answer = co_await std::move(asking);
    // The context is tested again after the wait, so a yes never reaches a caller whose widget
    // died meanwhile.
    co_return answer.has_value() && *answer == QDialog::Accepted && !context.isNull();
}

}  // namespace virel
