/*
 * Asks for a yes or no before a dangerous command goes on, and reports the answer as the dialog's
 * accepted or rejected result. The constructor builds the card with no layout on the dialog
 * itself, so the card has no final position until showEvent() runs coverWindow(). That step
 * stretches the dialog over the base window, centres the card in it and then cuts the window's
 * shape down to the card. Cancelling and a press outside the card both end in reject().
 */
#include "app/features/ssh/ops_assistant/ops_danger_confirm.h"

#include "virel_design/src/controls/dialog_card.h"
#include "virel_design/src/controls/modal.h"
#include "virel_design/src/controls/text_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/controls/window_shape.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace virel {
namespace {

constexpr int kCardPadding = 24;

}  // namespace

OpsDangerConfirm::OpsDangerConfirm(const QString& command, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    setObjectName(QStringLiteral("opsDangerConfirm"));

    card_ = new design::DialogCard(this, design::VirelColorRole::panel);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, 16);
    column->setSpacing(0);
    auto* title = new design::VirelLabel(QStringLiteral("危险命令"), design::interfaceFont(18, 600),
                                         design::VirelColorRole::danger, card_);
    title->setObjectName(QStringLiteral("opsDangerTitle"));
    column->addWidget(title);
    column->addSpacing(16);
    auto* content = new design::VirelLabel(command, design::monoFont(13), design::VirelColorRole::text, card_);
    content->setObjectName(QStringLiteral("opsDangerCommand"));
    content->setWordWrap(true);
    column->addWidget(content);
    column->addSpacing(24);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    cancel_ = new design::TextButton(QStringLiteral("取消"),
                                     design::TextButtonLook::answer(design::TextButtonStyle::text), card_);
    confirm_ = new design::TextButton(
        QStringLiteral("填入"),
        design::TextButtonLook::answer(design::TextButtonStyle::filled, design::VirelColorRole::danger), card_);
    actions->addWidget(cancel_);
    actions->addWidget(confirm_);
    column->addLayout(actions);
    // Both buttons only close the dialog with a result; filling in the command is left to whoever
    // waits for it.
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QAbstractButton::clicked, this, &QDialog::accept);
    // No is the answer Enter gives until the user picks yes on purpose.
    cancel_->setFocus();
}

// Places dialog and card afresh from the current size of the window beneath. Without a parent the
// available area of the screen is used, and with no screen either the area stays empty and the
// card gets width 0.
void OpsDangerConfirm::coverWindow() {
    // The scrim covers the window below the whole dialog stack (the assistant is a dialog of its own).
    QWidget* base = parentWidget() ? parentWidget()->window() : nullptr;
    while (base && qobject_cast<QDialog*>(base) && base->parentWidget()) base = base->parentWidget()->window();
    QRect area;
    if (base) {
        // The dialog is a top-level window, so its geometry has to be given in global coordinates.
        area = QRect(base->mapToGlobal(QPoint(0, 0)), base->size());
    } else if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        area = s->availableGeometry();
    }
    setGeometry(area);
    const int available = std::max(0, area.width() - 2 * kCardPadding);
    // The outer minimum lets a narrow window win over kMinCardWidth. In a window 1000 wide, a card
    // hinting 600 is clamped to 440; in one 300 wide only 300 - 48 = 252 is available, so the card
    // gets 252 and not 280.
    const int width = std::min(available, std::clamp(card_->sizeHint().width(), kMinCardWidth, kMaxCardWidth));
    // The height depends on the width chosen above, because a long command wraps onto more lines
    // in a narrower card.
    const int height = card_->hasHeightForWidth() ? card_->heightForWidth(width) : card_->sizeHint().height();
    card_->setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width, height);
    // The window is only its card; the scrims are children of the windows beneath (coverWindowsBeneath), so
    // they show dimmed around the card with or without a compositor.
    design::setWindowShape(this, card_->geometry());
}

void OpsDangerConfirm::showEvent(QShowEvent* event) {
    // Runs on show, not in the constructor, so that it measures the windows as they are when the
    // question appears.
    coverWindow();
    design::coverWindowsBeneath(this, design::OutsideTap::dismiss);
    QDialog::showEvent(event);
}

void OpsDangerConfirm::mousePressEvent(QMouseEvent* event) {
    // A tap on the scrim around the card is a no.
    if (!card_->geometry().contains(event->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

}  // namespace virel
