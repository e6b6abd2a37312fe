/*
 * Asks the user to confirm a deletion and turns the dialog's outcome into a yes or no that callers
 * can await.
 */
#include "app/features/settings/delete_question_dialog.h"

#include "virel_design/src/controls/modal.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"

#include <QVBoxLayout>

namespace virel {

DeleteQuestionDialog::DeleteQuestionDialog(const QString& title, const QString& text, QWidget* parent)
    : QuestionDialog(title, QStringLiteral("删除"), parent), text_(text) {
    setObjectName(QStringLiteral("deleteQuestion"));
    auto* label =
        new design::VirelLabel(text, design::interfaceFont(14), design::VirelColorRole::textSecondary, body());
    label->setWordWrap(true);
    label->setLineHeight(1.45);
    content()->addWidget(label);
}

QCoro::Task<bool> DeleteQuestionDialog::ask(QPointer<QWidget> context, QString title, QString text) {
    if (!context) co_return false;
    auto* dialog = new DeleteQuestionDialog(title, text, context->window());
    // The dialog's parent is the whole window, which can outlive the page that asked. Without this
    // connection the question would stay open after that page is gone.
    QObject::connect(context.data(), &QObject::destroyed, dialog, &QDialog::reject);
    QCoro::Task<std::optional<int>> asking = design::showModal(dialog, design::OutsideTap::dismiss);
    const std::optional<int> answer = co_await std::move(asking);
    // No result, a rejection and a vanished context all give false.
    co_return answer.has_value() && *answer == QDialog::Accepted && !context.isNull();
}

}  // namespace virel
