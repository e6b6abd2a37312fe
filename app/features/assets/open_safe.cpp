#include "app/features/assets/open_safe.h"

#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"
#include "app/data/adapters/ssh/host_key_changed_exception.h"
#include "app/features/assets/asset_dialog_parts.h"
#include "app/features/common/modal.h"
#include "app/features/common/notice_area.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <exception>
#include <optional>

namespace virel {

HostKeyTrustDialog::HostKeyTrustDialog(const QString& fingerprint, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    setObjectName(QStringLiteral("hostKeyTrustDialog"));
    card_ = new AssetDialogCard(this);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(0);
    column->addWidget(new design::VirelLabel(QStringLiteral("主机密钥已变更"), design::interfaceFont(18, 600),
                                             design::VirelColorRole::text, card_));
    column->addSpacing(16);
    // Paragraphs of their own: the fingerprint on its line, the empty lines as gaps.
    const QStringList paragraphs = {
        QStringLiteral("远程主机指纹与本地记录不一致，可能是重装系统，也可能是中间人攻击。"),
        QString(),
        QStringLiteral("新指纹："),
        fingerprint,
        QString(),
        QStringLiteral("仅在确认主机可信后继续。")};
    content_ = paragraphs.join(QLatin1Char('\n'));
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        if (paragraphs[i].isEmpty()) {
            column->addSpacing(QFontMetrics(design::interfaceFont(14)).lineSpacing());
            continue;
        }
        const bool key = i == 3;
        auto* line =
            new design::VirelLabel(paragraphs[i], key ? design::monoFont(13) : design::interfaceFont(14),
                                   key ? design::VirelColorRole::text : design::VirelColorRole::textSecondary, card_);
        line->setWordWrap(true);
        column->addWidget(line);
    }
    column->addSpacing(24);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    cancel_ = new AssetDialogButton(QStringLiteral("取消"), AssetDialogButton::Style::text, card_);
    trust_ = new AssetDialogButton(QStringLiteral("信任新密钥并重连"), AssetDialogButton::Style::danger, card_);
    actions->addWidget(cancel_);
    actions->addWidget(trust_);
    column->addLayout(actions);
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(trust_, &QAbstractButton::clicked, this, &QDialog::accept);
    // Enter answers no until the user picks the trust on purpose.
    cancel_->setFocus();
}

QString HostKeyTrustDialog::contentText() const { return content_; }

void HostKeyTrustDialog::coverWindow() { coverParentWindow(this, card_); }

void HostKeyTrustDialog::showEvent(QShowEvent* event) {
    coverWindow();
    QDialog::showEvent(event);
}

void HostKeyTrustDialog::paintEvent(QPaintEvent*) { paintScrim(this); }

void HostKeyTrustDialog::mousePressEvent(QMouseEvent* event) {
    if (!card_->geometry().contains(event->position().toPoint())) {
        done(kDismissed);
        return;
    }
    QDialog::mousePressEvent(event);
}

void HostKeyTrustDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        done(kDismissed);
        return;
    }
    QDialog::keyPressEvent(event);
}

namespace {

// The dialog's answer: true only for the trust button. Closed with the screen when the screen goes.
QCoro::Task<bool> askTrust(QPointer<QWidget> context, QString fingerprint) {
    auto* dialog = new HostKeyTrustDialog(fingerprint, context->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(context.data(), &QObject::destroyed, dialog, &QDialog::reject);
    dialog->open();
    const std::optional<int> answer = co_await dialogOutcome(dialog);
    co_return answer&&* answer == QDialog::Accepted;
}

}  // namespace

QCoro::Task<void> openSafe(QPointer<QWidget> context, std::function<QCoro::Task<void>()> action,
                           std::function<QCoro::Task<void>(QString approvedFingerprint)> onReplaceHostKey) {
    std::exception_ptr failure;
    try {
        QCoro::Task<void> opening = action();
        co_await std::move(opening);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!context) co_return;
    std::optional<QString> changedKey;
    try {
        std::rethrow_exception(failure);
    } catch (const HostKeyChangedException& e) {
        changedKey = e.fingerprint();
    } catch (...) {
    }
    if (!changedKey) {
        showNotice(context, errorText(failure));
        co_return;
    }
    QCoro::Task<bool> asking = askTrust(context, *changedKey);
    const bool trusted = co_await std::move(asking);
    if (!trusted || !onReplaceHostKey || !context) co_return;
    const QString approved = *changedKey;
    std::function<QCoro::Task<void>()> replace = [onReplaceHostKey, approved] { return onReplaceHostKey(approved); };
    QCoro::Task<void> again = openSafe(context, std::move(replace), onReplaceHostKey);
    co_await std::move(again);
}

}  // namespace virel
