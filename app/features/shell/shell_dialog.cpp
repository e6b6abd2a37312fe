#include "app/features/shell/shell_dialog.h"

#include "virel_design/src/controls/dialog_card.h"
#include "virel_design/src/controls/hud_panel.h"
#include "virel_design/src/controls/modal.h"
#include "virel_design/src/controls/text_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/controls/window_shape.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace virel {

using design::VirelColorRole;
using design::VirelPalette;

namespace {

constexpr int kOfferMinWidth = 280;
constexpr int kOfferMaxWidth = 400;

QSize withinInset(QSize wanted, QSize window) {
    return QSize(std::max(0, std::min(wanted.width(), window.width() - 2 * ShellDialog::kInset)),
                 std::max(0, std::min(wanted.height(), window.height() - 2 * ShellDialog::kInset)));
}

}  // namespace

ShellDialog::ShellDialog(QWidget* content, std::function<QSize(QSize)> cardSize, QWidget* parent, CardFrame frame)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      content_(content),
      cardSize_(std::move(cardSize)),
      frame_(frame) {
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    // A page card paints nothing: the page draws its own frame.
    card_ = frame_ == CardFrame::surface ? new design::DialogCard(this) : new QWidget(this);
    card_->setObjectName(QStringLiteral("shellDialogCard"));
    auto* layout = new QVBoxLayout(card_);
    const int border = frame_ == CardFrame::surface ? 1 : 0;
    layout->setContentsMargins(border, border, border, border);
    layout->setSpacing(0);
    // No page of this kind yet: the card stays an empty surface.
    if (!content_) content_ = new QWidget;
    layout->addWidget(content_);
    if (parent) parent->window()->installEventFilter(this);
    // A page that changes its height once it is shown (a list that arrived) gets a card of the new height.
    card_->installEventFilter(this);
}

QSize ShellDialog::settingsCardSize(QSize window) {
    const int height = static_cast<int>(std::floor(0.88 * window.height()));
    return withinInset(QSize(480, height), window);
}

QSize ShellDialog::cloudSyncCardSize(QSize window) { return withinInset(QSize(480, 420), window); }

QSize ShellDialog::pageCardSize(QSize window, const QWidget* content, int maxWidth, int heightPercent) {
    // In whole pixels, exactly: 0.7 * 720 is 503.99999999999994 in floating point.
    const QSize limit = withinInset(QSize(maxWidth, window.height() * heightPercent / 100), window);
    if (!content || content->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag) return limit;
    const int wanted =
        content->hasHeightForWidth() ? content->heightForWidth(limit.width()) : content->sizeHint().height();
    return QSize(limit.width(), wanted > 0 ? std::min(wanted, limit.height()) : limit.height());
}

void ShellDialog::coverWindow(bool animated) {
    QWidget* base = parentWidget() ? parentWidget()->window() : nullptr;
    QRect area;
    if (base) {
        area = QRect(base->mapToGlobal(QPoint(0, 0)), base->size());
    } else if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        area = s->availableGeometry();
    }
    setGeometry(area);
    const QSize size = cardSize_ ? cardSize_(area.size()) : QSize();
    const QRect place((area.width() - size.width()) / 2, (area.height() - size.height()) / 2, size.width(),
                      size.height());
    // A move of the window while the card is on its way leaves it going.
    if (insetAnimation_ && insetAnimation_->state() == QAbstractAnimation::Running &&
        insetAnimation_->endValue().toRect() == place) {
        return;
    }
    if (!animated || frame_ != CardFrame::page || card_->geometry() == place) {
        if (insetAnimation_) insetAnimation_->stop();
        card_->setGeometry(place);
        // The window is only its card; the scrim is a child of the window beneath (coverWindowsBeneath), so the
        // dimmed window shows around the card with or without a compositor.
        maskToCard();
        return;
    }
    if (!insetAnimation_) {
        insetAnimation_ = new QPropertyAnimation(card_, "geometry", this);
        insetAnimation_->setDuration(kInsetAnimationMs);
        connect(insetAnimation_, &QVariantAnimation::valueChanged, this, [this] { maskToCard(); });
    }
    insetAnimation_->stop();
    insetAnimation_->setStartValue(card_->geometry());
    insetAnimation_->setEndValue(place);
    insetAnimation_->start();
}

void ShellDialog::maskToCard() {
    const QRect card = card_->geometry();
    if (frame_ == CardFrame::page && design::HudPanel::isChamfered(content_)) {
        design::setWindowShape(this, design::HudPanel::chamferRegion(card));
    } else {
        design::setWindowShape(this, card);
    }
}

bool ShellDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == (parentWidget() ? parentWidget()->window() : nullptr) && isVisible() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        // Animated either way: a move alone leaves the card where it is in the window, and the move that comes
        // with a resize of the window beneath (a dialog over the settings dialog) must not make the card jump.
        coverWindow(true);
    }
    if (watched == card_ && event->type() == QEvent::LayoutRequest && isVisible()) coverWindow(false);
    return QDialog::eventFilter(watched, event);
}

void ShellDialog::open() { design::showWithoutModality(this); }

void ShellDialog::showEvent(QShowEvent* event) {
    coverWindow(false);
    design::coverWindowsBeneath(this, design::OutsideTap::dismiss);
    QDialog::showEvent(event);
}

void ShellDialog::mousePressEvent(QMouseEvent* event) {
    if (!card_->geometry().contains(event->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

namespace {

QWidget* offerContent() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(0);
    auto* title = new design::VirelLabel(QStringLiteral("云端配置"), design::interfaceFont(18, 600),
                                         VirelColorRole::text, content);
    title->setObjectName(QStringLiteral("cloudOfferTitle"));
    column->addWidget(title);
    column->addSpacing(16);
    auto* text = new design::VirelLabel(QStringLiteral("本机暂无资产，云端有加密备份。使用同一主密码可拉取。"),
                                        design::interfaceFont(14), VirelColorRole::textSecondary, content);
    text->setObjectName(QStringLiteral("cloudOfferText"));
    text->setWordWrap(true);
    text->setLineHeight(1.45);
    column->addWidget(text);
    column->addSpacing(24);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    auto* later = new design::TextButton(QStringLiteral("稍后"),
                                         design::TextButtonLook::answer(design::TextButtonStyle::text), content);
    auto* sync = new design::TextButton(QStringLiteral("同步"),
                                        design::TextButtonLook::answer(design::TextButtonStyle::filled), content);
    later->setObjectName(QStringLiteral("cloudOfferLater"));
    sync->setObjectName(QStringLiteral("cloudOfferSync"));
    actions->addWidget(later);
    actions->addWidget(sync);
    column->addLayout(actions);
    return content;
}

}  // namespace

CloudOfferDialog::CloudOfferDialog(QWidget* parent)
    : ShellDialog(
          offerContent(),
          [this](QSize window) {
              const int width = std::clamp(content()->sizeHint().width(), kOfferMinWidth, kOfferMaxWidth);
              const QSize wanted(width, content()->hasHeightForWidth() ? content()->heightForWidth(width)
                                                                       : content()->sizeHint().height());
              return withinInset(wanted, window);
          },
          parent) {
    setObjectName(QStringLiteral("cloudOfferDialog"));
    later_ = content()->findChild<QAbstractButton*>(QStringLiteral("cloudOfferLater"));
    sync_ = content()->findChild<QAbstractButton*>(QStringLiteral("cloudOfferSync"));
    connect(later_, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(sync_, &QAbstractButton::clicked, this, &QDialog::accept);
}

}  // namespace virel
