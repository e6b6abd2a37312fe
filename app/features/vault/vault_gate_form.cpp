/*
 * Lays out one password form that serves both unlocking and creating a vault, and reports
 * submission through a signal. All rows are built once; setMode then swaps the texts and shows or
 * hides the confirmation. The hint follows the typed password, while the button and the Enter keys
 * meet in request(), which emits submitRequested unless the form is busy. The form does not judge
 * the input: the receiver reads password() and confirmation() and answers through setBusy and
 * setError.
 */
#include "app/features/vault/vault_gate_form.h"

#include "app/application/vault/password_policy.h"
#include "virel_design/src/controls/scan_divider.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"
#include "virel_design/src/virel_theme.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace virel {
namespace {

using design::VirelColorRole;
using design::VirelLabel;

constexpr int kGateFieldHeight = 38;

VirelLabel* smallLabel(const QString& text, VirelColorRole role, bool wrap, QWidget* parent) {
    auto* label = new VirelLabel(text, design::interfaceFont(12), role, parent);
    label->setWordWrap(wrap);
    return label;
}

// Used for the password and its confirmation, so both mask their text in the same way.
QLineEdit* maskedField(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setEchoMode(QLineEdit::Password);
    // The mask character is the same on every platform and style.
    field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    field->setMinimumHeight(kGateFieldHeight);
    return field;
}

// A row that comes and goes with its content, with the gap above it: hidden, it takes no space at all.
QWidget* optionalRow(int gapAbove, QWidget* parent, QVBoxLayout** layout) {
    auto* row = new QWidget(parent);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, gapAbove, 0, 0);
    column->setSpacing(0);
    *layout = column;
    return row;
}

}  // namespace

// The texts are built on the first call and live until the program ends, so callers may keep the
// reference. Any mode other than create gets the unlock texts.
const VaultGateTexts& vaultGateTexts(VaultGateMode mode) {
    static const VaultGateTexts unlock{
        QStringLiteral("输入主密码进入运维工作台"),
        QStringLiteral("数据只保存在本机，加密后才会解锁。"),
        QStringLiteral("主密码"),
        QStringLiteral("进入工作台"),
    };
    static const VaultGateTexts create{
        QStringLiteral("设置主密码，保护你的服务器与数据库信息"),
        QStringLiteral("只需一次设置。忘记密码将无法找回本地密文。"),
        QStringLiteral("设置主密码"),
        QStringLiteral("创建并进入"),
    };
    return mode == VaultGateMode::create ? create : unlock;
}

VaultGateForm::VaultGateForm(QWidget* parent) : QWidget(parent) {
    const design::VirelTextStyle& body = design::textStyles().bodyMedium;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    heading_ = new VirelLabel(QString(), body.font(), VirelColorRole::text, this);
    heading_->setObjectName(QStringLiteral("gateHeading"));
    heading_->setWordWrap(true);
    heading_->setLineHeight(body.lineHeight);
    column->addWidget(heading_);
    column->addSpacing(4);
    subline_ = smallLabel(QString(), VirelColorRole::textMuted, true, this);
    column->addWidget(subline_);
    column->addSpacing(10);
    column->addWidget(new design::ScanDivider(this));
    column->addSpacing(12);

    passwordLabel_ = smallLabel(QString(), VirelColorRole::textSecondary, false, this);
    column->addWidget(passwordLabel_);
    column->addSpacing(6);
    password_ = maskedField(this);
    password_->setObjectName(QStringLiteral("gatePassword"));
    column->addWidget(password_);

    // Reused as the output of each optionalRow call, so a row's contents must be added before the
    // next call overwrites it.
    QVBoxLayout* rows = nullptr;
    confirmBox_ = optionalRow(12, this, &rows);
    rows->addWidget(smallLabel(kConfirmationLabel, VirelColorRole::textSecondary, false, confirmBox_));
    rows->addSpacing(6);
    confirm_ = maskedField(confirmBox_);
    confirm_->setObjectName(QStringLiteral("gateConfirmation"));
    rows->addWidget(confirm_);
    column->addWidget(confirmBox_);

    hintRow_ = optionalRow(8, this, &rows);
    hint_ = smallLabel(QString(), VirelColorRole::amber, true, hintRow_);
    hint_->setObjectName(QStringLiteral("gateHint"));
    rows->addWidget(hint_);
    column->addWidget(hintRow_);

    errorRow_ = optionalRow(10, this, &rows);
    error_ = new VirelLabel(QString(), design::interfaceFont(13), VirelColorRole::danger, errorRow_);
    error_->setObjectName(QStringLiteral("gateError"));
    error_->setWordWrap(true);
    rows->addWidget(error_);
    column->addWidget(errorRow_);

    column->addSpacing(18);
    // Label, icon and callback are empty for now; setMode below fills them in.
    button_ = new design::VirelButton(QString(), {}, design::VirelButtonVariant::primary, {}, true, this);
    button_->setObjectName(QStringLiteral("gateSubmit"));
    column->addWidget(button_);
    column->addStretch(1);

    // textChanged also fires for changes made by code, so clearing the field updates the hint too.
    connect(password_, &QLineEdit::textChanged, this, [this] { updateHint(); });
    // In create mode Enter here submits at once, even with the confirmation still empty; the
    // receiver has to compare the two.
    connect(password_, &QLineEdit::returnPressed, this, [this] { request(mode_ == VaultGateMode::create); });
    // The confirmation is shown only in create mode, so this can pass true without asking mode_.
    connect(confirm_, &QLineEdit::returnPressed, this, [this] { request(true); });

    // Runs after all widgets exist, since it writes to nearly all of them; the call after it hides
    // the empty error row.
    setMode(VaultGateMode::unlock);
    setError(QString());
}

// Typed text and a shown error survive the switch; a caller that wants them gone calls
// clearFields() and setError() with an empty text.
void VaultGateForm::setMode(VaultGateMode mode) {
    // Stored first, because updateHint() and updateButton() read it.
    mode_ = mode;
    const VaultGateTexts& texts = vaultGateTexts(mode);
    heading_->setText(texts.heading);
    subline_->setText(texts.subline);
    passwordLabel_->setText(texts.passwordLabel);
    button_->setLabel(texts.button);
    const QString icon = mode == VaultGateMode::create ? QStringLiteral("shield") : QStringLiteral("lock_open");
    button_->setButtonIcon(design::VirelIcon::material(icon));
    confirmBox_->setVisible(mode == VaultGateMode::create);
    updateHint();
    updateButton();
}

QString VaultGateForm::password() const { return password_->text(); }
QString VaultGateForm::confirmation() const { return confirm_->text(); }

void VaultGateForm::clearFields() {
    // Removes the strength hint as well, through the textChanged connection.
    password_->clear();
    confirm_->clear();
}

// Blocks submission only: the fields stay editable and keep their text.
void VaultGateForm::setBusy(bool busy) {
    busy_ = busy;
    updateButton();
}

void VaultGateForm::setError(const QString& text) {
    error_->setText(text);
    // An empty text takes the row and the gap above it away.
    errorRow_->setVisible(!text.isEmpty());
}

// isVisibleTo asks whether the row would show once the form does, so the answer is right even
// before the form is on screen; isVisible would be false then.
QString VaultGateForm::error() const { return errorRow_->isVisibleTo(this) ? error_->text() : QString(); }

QString VaultGateForm::hint() const { return hintRow_->isVisibleTo(this) ? hint_->text() : QString(); }

// Resolved from the role at each call, so the colour follows the palette in force.
QColor VaultGateForm::hintColor() const { return design::VirelPalette::of(this).color(hintRole_); }

QString VaultGateForm::heading() const { return heading_->text(); }

// Unlocking gives no hint, whatever is typed; in create mode the policy decides, and no hint hides
// the row.
void VaultGateForm::updateHint() {
    const std::optional<QString> hint =
        mode_ == VaultGateMode::create ? PasswordPolicy::strengthHint(password_->text()) : std::nullopt;
    hint_->setText(hint.value_or(QString()));
    // Every strength rating contains "强" (the weak one too) and shows in the success colour; only the
    // too-short hint shows in amber.
    hintRole_ = hint && hint->contains(QStringLiteral("强")) ? VirelColorRole::success : VirelColorRole::amber;
    // Without a hint the role falls back to amber, which is not seen because the row is hidden
    // next.
    hint_->setColor(hintRole_);
    hintRow_->setVisible(hint.has_value());
}

// While busy the button gets an empty callback, so a press has nothing to run. The other callback
// reads mode_ when pressed, not when it is set.
void VaultGateForm::updateButton() {
    if (busy_) {
        button_->setOnPressed({});
    } else {
        button_->setOnPressed([this] { request(mode_ == VaultGateMode::create); });
    }
}

void VaultGateForm::request(bool create) {
    // The Enter keys come here without passing the button's callback, so the busy test is needed
    // here too; otherwise a second Enter would submit twice.
    if (busy_) return;
    emit submitRequested(create);
}

}  // namespace virel
