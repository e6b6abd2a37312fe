/*
 * Builds the whole card in the constructor: a title, an empty column that subclasses fill through
 * content(), and a row of two answers. Cancel rejects at once, while confirm accepts only if
 * mayConfirm agrees, so a refused press leaves the dialog open.
 */
#include "virel_design/src/controls/question_dialog.h"

#include "virel_design/src/controls/hud_panel.h"
#include "virel_design/src/controls/text_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace virel::design {

QuestionDialog::QuestionDialog(const QString& title, const QString& confirmLabel, QWidget* parent)
    : VirelDialogShell(QString(), new QWidget, nullptr, nullptr, kMaxWidth, parent) {
    // Works here because the base constructor has already received the plain QWidget that serves
    // as the card.
    QWidget* card = body();
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(0);
    column->addWidget(new VirelLabel(title, interfaceFont(18, 600), VirelColorRole::text, card));
    column->addSpacing(16);
    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(0);
    column->addLayout(content_);
    column->addSpacing(24);
    auto* answers = new QHBoxLayout;
    answers->setSpacing(8);
    // Takes up the spare width, which pushes both answers to the end of the row.
    answers->addStretch(1);
    cancel_ = new TextButton(QStringLiteral("取消"), card);
    confirm_ = new TextButton(confirmLabel, card, VirelColorRole::danger, TextButtonStyle::filled);
    answers->addWidget(cancel_);
    answers->addWidget(confirm_);
    column->addLayout(answers);
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QAbstractButton::clicked, this, [this] {
        if (mayConfirm()) accept();
    });
}

QWidget* QuestionDialog::body() const { return panel()->child(); }

}  // namespace virel::design
