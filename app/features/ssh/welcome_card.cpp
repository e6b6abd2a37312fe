/*
 * Builds and paints a card from a terminal handle and a callback. The constructor stacks the rows
 * in content_, puts that widget in a scroll body and leaves a one-pixel rim free, which paintEvent
 * fills with the frame. sizeWithin measures the same content_ to tell how large the card should be
 * in a given area, so margins and measuring have to agree.
 */
#include "app/features/ssh/welcome_card.h"

#include "app/application/sessions/ssh_terminal_handle.h"
#include "app/features/ssh/ssh_icons.h"
#include "virel_design/src/controls/fingerprint_label.h"
#include "virel_design/src/controls/icon_mark.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/controls/virel_dialog_scroll_body.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace virel {

namespace {

constexpr int kWelcomePadding = 20;

}  // namespace

WelcomeCard::WelcomeCard(std::shared_ptr<SshTerminalHandle> handle, std::function<void()> onEnter, QWidget* parent)
    : QWidget(parent), handle_(std::move(handle)) {
    content_ = new QWidget;
    content_->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(kWelcomePadding, kWelcomePadding, kWelcomePadding, kWelcomePadding);
    column->setSpacing(0);

    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(new design::IconMark(design::IconMark::dot(), 10, design::VirelColorRole::success, content_), 0,
                     Qt::AlignVCenter);
    remote_ = new design::VirelLabel(handle_ ? handle_->remoteLabel() : QString(), design::monoFont(14, 700),
                                     design::VirelColorRole::text, content_);
    // With the Ignored policy a long label does not widen the card; the stretch of 1 gives it
    // whatever width the dot leaves.
    remote_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    title->addWidget(remote_, 1);
    column->addLayout(title);

    const QString shortFingerprint = handle_ ? handle_->fingerprintShort() : QString();
    // The gap belongs to the row: without a fingerprint neither is added, and fingerprint_ keeps
    // its null.
    if (!shortFingerprint.isEmpty()) {
        column->addSpacing(10);
        fingerprint_ =
            new design::FingerprintLabel(shortFingerprint, 11, design::VirelColorRole::textSecondary, false, content_);
        column->addWidget(fingerprint_);
    }

    column->addSpacing(16);
    enter_ = new design::VirelButton(QStringLiteral("进入"), std::move(onEnter), design::VirelButtonVariant::primary,
                                     terminalIcon(), false, content_);
    column->addWidget(enter_, 0, Qt::AlignRight);

    auto* body = new design::VirelDialogScrollBody(content_, this);
    auto* outer = new QVBoxLayout(this);
    // The one-pixel margin keeps the body off the frame drawn in paintEvent; sizeWithin counts it
    // as 2 in both directions.
    outer->setContentsMargins(1, 1, 1, 1);
    outer->addWidget(body);
}

WelcomeCard::~WelcomeCard() = default;

QSize WelcomeCard::sizeWithin(const QSize& area) const {
    const int width = std::min(kMaxWidth, area.width());
    // A layout without height-for-width answers -1, and then the size hint's height is used.
    const int natural =
        content_->heightForWidth(width - 2) > 0 ? content_->heightForWidth(width - 2) : content_->sizeHint().height();
    // In an area of 1000 x 600 the width is 420 and the content is measured at 418; a content
    // height of 300 gives 302, while one of 700 is cut to 480 and scrolls.
    const int height = std::min(natural + 2, static_cast<int>(std::floor(area.height() * kMaxHeightShare)));
    return QSize(width, std::max(height, 0));
}

void WelcomeCard::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QPainter p(this);
    p.fillRect(rect(), palette.surface());
    p.setPen(QPen(design::withAlpha(palette.accent(), 0.45), 1.0));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset centres the one-pixel pen on the outermost pixels, so the line is
    // neither blurred nor clipped.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace virel
