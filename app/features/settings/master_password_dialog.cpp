/*
 * Builds the modal form that asks for a master password and hands the typed text back through a
 * coroutine. ask() creates the dialog, listens to answered and waits for the modal result;
 * answer(), reached by the filled button or Enter, sends the text through that signal before it
 * accepts. An accepted result therefore finds the text already stored, while a rejected or missing
 * result yields nullopt.
 */
#include "app/features/settings/master_password_dialog.h"

#include "app/core/secrets/crypto_conversions.h"
#include "virel_design/src/controls/hud_panel.h"
#include "virel_design/src/controls/modal.h"
#include "virel_design/src/controls/text_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace virel {

MasterPasswordDialog::MasterPasswordDialog(QWidget* parent)
    : VirelDialogShell(QString(), new QWidget, nullptr, nullptr, kMaxWidth, parent) {
    QWidget* card = panel()->child();
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(0);
    column->addWidget(new design::VirelLabel(QStringLiteral("确认主密码"), design::interfaceFont(18, 600),
                                             design::VirelColorRole::text, card));
    column->addSpacing(16);
    column->addWidget(new design::VirelLabel(QStringLiteral("主密码（与另一端相同）"), design::interfaceFont(12),
                                             design::VirelColorRole::textSecondary, card));
    column->addSpacing(6);
    field_ = new QLineEdit(card);
    field_->setObjectName(QStringLiteral("masterPassword"));
    field_->setEchoMode(QLineEdit::Password);
    // The mask character is the same on every platform and style.
    field_->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    field_->setMinimumHeight(38);
    column->addWidget(field_);
    column->addSpacing(24);
    auto* answers = new QHBoxLayout;
    answers->setSpacing(8);
    answers->addStretch(1);
    cancel_ = new design::TextButton(QStringLiteral("取消"), card);
    continue_ = new design::TextButton(QStringLiteral("继续"), card, design::VirelColorRole::accent,
                                       design::TextButtonStyle::filled);
    answers->addWidget(cancel_);
    answers->addWidget(continue_);
    column->addLayout(answers);

    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(continue_, &QAbstractButton::clicked, this, &MasterPasswordDialog::answer);
    connect(field_, &QLineEdit::returnPressed, this, &MasterPasswordDialog::answer);
    // Focus given to the dialog itself lands in the field.
    setFocusProxy(field_);
}

void MasterPasswordDialog::answer() {
    QString password = field_->text();
    field_->clear();
    // The slot connected in ask() runs directly during the emit and takes the text there, so the
    // wipe has to follow the emit and accept() comes last.
    emit answered(password);
    wipeText(password);
    accept();
}

QCoro::Task<std::optional<QString>> MasterPasswordDialog::ask(QWidget* parent) {
    auto* dialog = new MasterPasswordDialog(parent);
    // Shared between this coroutine and the connection, so whichever of them ends first leaves the
    // other a valid optional.
    auto typed = std::make_shared<std::optional<QString>>();
    connect(dialog, &MasterPasswordDialog::answered, dialog, [typed](const QString& password) { *typed = password; });
    QPointer<QLineEdit> field = dialog->field();
    // Zero delay puts the focus off until control is back in the event loop, after showModal below
    // has been started; with the field as context, the call is dropped if the field is destroyed
    // first.
    QTimer::singleShot(0, field, [field] {
        if (field) field->setFocus(Qt::OtherFocusReason);
    });
    QCoro::Task<std::optional<int>> showing = design::showModal(dialog, design::OutsideTap::dismiss);
    const std::optional<int> result = co_await std::move(showing);
    if (!result || *result != QDialog::Accepted) co_return std::nullopt;
    std::optional<QString> password = std::move(*typed);
    // Moving the string out leaves the optional engaged, so it is emptied explicitly.
    typed->reset();
    co_return password;
}

}  // namespace virel
