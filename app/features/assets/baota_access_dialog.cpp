/*
 * Shows a panel asset's address and user name in a modal dialog, from which the user can open the
 * address in the browser or copy the user name or password. openBaotaAccess is the entry: it
 * ignores other asset types, builds the dialog and waits until it closes. The buttons start
 * openBrowser, copyUsername and copyPassword, which report through one error line and one
 * information line. busy_ keeps these actions apart: all three refuse to start while it is set,
 * and openBrowser and copyPassword set it while they work. The password is looked up and decrypted
 * anew for each copy.
 */
#include "app/features/assets/baota_access_dialog.h"

#include "app/application/assets/asset_catalog_providers.h"
#include "app/application/vault/vault_providers.h"
#include "app/core/clipboard/secure_clipboard.h"
#include "app/core/errors/virel_exception.h"
#include "app/features/assets/asset_type_ui.h"
#include "app/features/assets/panel_url.h"
#include "app/features/assets/url_opener.h"
#include "virel_design/src/controls/dialog_card.h"
#include "virel_design/src/controls/hud_panel.h"
#include "virel_design/src/controls/icon_mark.h"
#include "virel_design/src/controls/modal.h"
#include "virel_design/src/controls/text_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_icon.h"
#include "virel_design/src/virel_palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

namespace virel {
namespace {

const QColor kTeal(0x20, 0xB2, 0xAA);
// Counted into the dialog's width as well: the shell gets kContentWidth + 2 * 20, so the content
// keeps its full kContentWidth between the insets.
constexpr int kBodyInset = 20;

// The filled teal button with its icon; a spinner takes the icon's place while busy.
design::TextButtonLook openLook() {
    design::TextButtonLook look;
    look.style = design::TextButtonStyle::filled;
    look.color = kTeal;
    look.label = QColor(Qt::white);
    look.icon = assetScreenIcon(QStringLiteral("open_in_browser"));
    look.padding = 14;
    look.minWidth = 0;
    return look;
}

}  // namespace

// The address passes through checkedPanelUrl before the opener gets it. The return value is the
// opener's own answer; openBrowser turns a false, or an exception from here, into the error line.
bool launchBaotaPanel(const Asset& asset, UrlOpener& opener) {
    const QUrl url = checkedPanelUrl(baotaPanelUrl(asset));
    return opener.open(url);
}

// The shell gets an empty title and a bare widget, since the dialog draws its own heading and
// buttons inside the body. The asset parameter is moved from in the initializer list, so the code
// below must read asset_.
BaotaAccessDialog::BaotaAccessDialog(ProviderContainer& container, Asset asset, QWidget* parent)
    : VirelDialogShell(QString(), new QWidget, nullptr, nullptr, kContentWidth + 2 * kBodyInset, parent),
      container_(container),
      asset_(std::move(asset)) {
    setObjectName(QStringLiteral("baotaAccessDialog"));
    QWidget* body = panel()->child();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(kBodyInset, kBodyInset, kBodyInset, kBodyInset);
    column->setSpacing(0);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(
        new design::IconMark(design::VirelIcon::material(QStringLiteral("dashboard_customize")), 20, kTeal, body));
    auto* title = new design::VirelLabel(QStringLiteral("访问宝塔面板"), design::interfaceFont(17, 600),
                                         design::VirelColorRole::text, body);
    title->setObjectName(QStringLiteral("baotaTitle"));
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    column->addSpacing(16);

    auto* name =
        new design::VirelLabel(asset_.name, design::interfaceFont(15, 700), design::VirelColorRole::text, body);
    name->setObjectName(QStringLiteral("baotaName"));
    column->addWidget(name);
    column->addSpacing(10);

    // The box around the address: the panel colour with a faint teal border.
    auto* box = new design::DialogCard(body, design::VirelColorRole::panel, design::withAlpha(kTeal, 0.35));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(10, 8, 10, 8);
    // The same baotaPanelUrl text that launchBaotaPanel starts from, so the user sees the address
    // that the button will use.
    address_ = new QLabel(baotaPanelUrl(asset_), box);
    address_->setObjectName(QStringLiteral("baotaAddress"));
    // QLabel guesses the format by default and would render an address containing markup as rich
    // text; plain text shows it literally.
    address_->setTextFormat(Qt::PlainText);
    address_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    address_->setWordWrap(true);
    address_->setFont(design::monoFont(13));
    // kTeal.name() yields "#20b2aa", so the style sheet follows the constant.
    address_->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(kTeal.name()));
    boxLayout->addWidget(address_);
    column->addWidget(box);
    column->addSpacing(10);

    // A missing and an empty user name both end up as an empty string here and are shown as a
    // dash.
    const QString user = asset_.username.value_or(QString());
    username_ = new design::VirelLabel(QStringLiteral("用户名：") + (user.isEmpty() ? QStringLiteral("—") : user),
                                       design::interfaceFont(12), design::VirelColorRole::textSecondary, body);
    username_->setObjectName(QStringLiteral("baotaUsername"));
    column->addWidget(username_);
    column->addSpacing(8);

    auto* note = new design::VirelLabel(
        QStringLiteral(
            "浏览器不会自动填密（系统安全限制）。打开后可一键复制凭据粘贴登录；密码约 30 秒后自动清剪贴板。"),
        design::interfaceFont(12), design::VirelColorRole::textMuted, body);
    note->setWordWrap(true);
    note->setLineHeight(1.35);
    column->addWidget(note);

    informationLabel_ =
        new design::VirelLabel(QString(), design::interfaceFont(12), design::VirelColorRole::accent, body);
    informationLabel_->setObjectName(QStringLiteral("baotaInformation"));
    informationLabel_->setWordWrap(true);
    // Hidden until there is something to say. The error line below starts the same way, and
    // setInformation and setError switch them independently.
    informationLabel_->hide();
    column->addSpacing(8);
    column->addWidget(informationLabel_);
    errorLabel_ = new design::VirelLabel(QString(), design::interfaceFont(12), design::VirelColorRole::danger, body);
    errorLabel_->setObjectName(QStringLiteral("baotaError"));
    errorLabel_->setWordWrap(true);
    errorLabel_->hide();
    column->addWidget(errorLabel_);
    column->addSpacing(16);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    close_ = new design::TextButton(QStringLiteral("关闭"), body, design::VirelColorRole::textSecondary);
    buttons->addWidget(close_);
    buttons->addStretch(1);
    copyUsername_ = new design::TextButton(QStringLiteral("复制用户名"), body);
    copyPassword_ = new design::TextButton(QStringLiteral("复制密码"), body);
    // Held as a TextButton here because the spinner can't be reached through the member's base
    // type.
    auto* open = new design::TextButton(QStringLiteral("打开浏览器"), openLook(), body);
    openBrowser_ = open;
    spinner_ = open->spinner();
    buttons->addWidget(copyUsername_);
    buttons->addWidget(copyPassword_);
    buttons->addSpacing(6);
    buttons->addWidget(openBrowser_);
    column->addLayout(buttons);

    connect(close_, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(copyUsername_, &QAbstractButton::clicked, this, [this] { copyUsername(); });
    connect(copyPassword_, &QAbstractButton::clicked, this, [this] { copyPassword(); });
    connect(openBrowser_, &QAbstractButton::clicked, this, [this] { openBrowser(); });
}

design::VirelIcon BaotaAccessDialog::openBrowserIcon() const {
    // The cast holds because the constructor assigns a TextButton to openBrowser_; setBusy relies
    // on the same fact.
    return static_cast<const design::TextButton*>(openBrowser_)->icon();
}

// Disables all four buttons, the close button included, while the flag also stops actions called
// directly and not by a click. Each call with true needs a matching false on every path where the
// dialog still lives.
void BaotaAccessDialog::setBusy(bool busy) {
    busy_ = busy;
    for (QAbstractButton* b : {close_, copyUsername_, copyPassword_, openBrowser_}) b->setEnabled(!busy);
    static_cast<design::TextButton*>(openBrowser_)->setBusy(busy);
}

// The optional, not the text, decides visibility: nullopt hides the line, while an empty string
// would still show it and take up space.
void BaotaAccessDialog::setError(std::optional<QString> text) {
    error_ = std::move(text);
    errorLabel_->setText(error_.value_or(QString()));
    errorLabel_->setVisible(error_.has_value());
}

void BaotaAccessDialog::setInformation(std::optional<QString> text) {
    information_ = std::move(text);
    informationLabel_->setText(information_.value_or(QString()));
    informationLabel_->setVisible(information_.has_value());
}

// Has no co_await, so it runs to its end within the click and needs no guard against the dialog
// being destroyed meanwhile.
QCoro::Task<void> BaotaAccessDialog::openBrowser() {
    if (busy_) co_return;
    setBusy(true);
    setError(std::nullopt);
    setInformation(std::nullopt);
    try {
        std::shared_ptr<UrlOpener> opener = container_.read(urlOpenerProvider);
        // A missing opener and a refused open are thrown as one error, so the handler below is the
        // single place that reports failures.
        if (!opener || !launchBaotaPanel(asset_, *opener)) throw StateError(QStringLiteral("无法打开默认浏览器"));
        setInformation(QStringLiteral("已在默认浏览器打开。可用下方按钮复制账号密码粘贴登录。"));
    } catch (const std::exception& e) {
        setError(errorText(e));
    }
    // Reached after success and after a caught failure alike, which brings the buttons back in
    // both cases.
    setBusy(false);
    co_return;
}

QCoro::Task<void> BaotaAccessDialog::copyUsername() {
    if (busy_) co_return;
    QPointer<BaotaAccessDialog> self(this);
    // Surrounding blanks are cut before copying: "  admin " is copied as "admin", and a name of
    // blanks alone counts as not saved.
    const QString name = asset_.username.value_or(QString()).trimmed();
    if (name.isEmpty()) {
        setError(QStringLiteral("未保存用户名"));
        co_return;
    }
    try {
        QCoro::Task<void> copying = SecureClipboard::copyWithTtl(name);
        co_await std::move(copying);
    } catch (const std::exception& e) {
        // The dialog may have been destroyed during the wait, so no member may be touched before
        // self is checked, here as well as on the success path.
        if (self) setError(errorText(e));
        co_return;
    }
    if (!self) co_return;
    // Cleared only after the copy succeeded, so an older error doesn't stand beside the success
    // message.
    setError(std::nullopt);
    setInformation(QStringLiteral("用户名已复制（约 30 秒后若剪贴板未改会被清空）"));
}

// Returns nullopt when the asset names no credential or the catalog has no such record. Failures
// to read or decrypt are thrown instead, which lets copyPassword tell "not found" from "failed".
QCoro::Task<std::optional<QString>> BaotaAccessDialog::decryptPassword() {
    if (!asset_.credentialId) co_return std::nullopt;
    // A copy in the coroutine's own frame, so the id stays valid across the wait independently of
    // asset_.
    const QString id = *asset_.credentialId;
    QCoro::Task<std::optional<Credential>> reading = container_.read(assetCatalogProvider)->credential(id);
    const std::optional<Credential> credential = co_await std::move(reading);
    if (!credential) co_return std::nullopt;
    QFuture<std::shared_ptr<VaultService>> serviceFuture = container_.read(vaultServiceProvider);
    // The vault service is itself delivered through a future, so there are two waits: one for the
    // service, one for the decrypted text.
    std::shared_ptr<VaultService> service = co_await serviceFuture;
    QFuture<QString> decrypting = service->decryptSecret(credential->ciphertext);
    QString plain = co_await decrypting;
    co_return plain;
}

QCoro::Task<void> BaotaAccessDialog::copyPassword() {
    if (busy_) co_return;
    QPointer<BaotaAccessDialog> self(this);
    setBusy(true);
    setError(std::nullopt);
    // The outcome is gathered in locals and shown only after the try block, so a single check of
    // self covers all three messages.
    std::optional<QString> failure;
    bool copied = false;
    try {
        QCoro::Task<std::optional<QString>> decrypting = decryptPassword();
        std::optional<QString> password = co_await std::move(decrypting);
        // A password that decrypts to an empty string is treated like a missing one, and the
        // clipboard is left as it was.
        if (password && !password->isEmpty()) {
            QCoro::Task<void> copying = SecureClipboard::copyWithTtl(*password);
            co_await std::move(copying);
            // Set only once the copy has finished; an exception from it skips this line.
            copied = true;
            // The text itself now lives on the clipboard only.
            password->fill(QChar(u'\0'));
        }
    } catch (const std::exception& e) {
        failure = QStringLiteral("解密失败：") + errorText(e);
    }
    if (!self) co_return;
    // Failure is tested first because copied is false in that case too, and the "not found" text
    // would otherwise replace the real reason.
    if (failure) {
        setError(failure);
    } else if (!copied) {
        setError(QStringLiteral("未找到已保存的密码"));
    } else {
        setInformation(QStringLiteral("密码已复制（约 30 秒后若剪贴板未改会被清空）"));
    }
    setBusy(false);
}

QCoro::Task<void> openBaotaAccess(QWidget* context, ProviderContainer& container, Asset asset) {
    // Checked before the asset is moved into the dialog; for another type the task completes at
    // once and nothing is shown.
    if (asset.type != AssetType::baota) co_return;
    auto* dialog = new BaotaAccessDialog(container, std::move(asset), context);
    QCoro::Task<std::optional<int>> closing = design::showModal(dialog, design::OutsideTap::dismiss);
    // Completes when the dialog closes, by the close button or a tap outside. The result value is
    // dropped, since closing carries no choice for the caller.
    co_await std::move(closing);
}

}  // namespace virel
