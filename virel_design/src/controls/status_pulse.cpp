/*
 * Draws a coloured dot whose opacity comes from an optional looping animation. setStatus creates
 * or deletes that animation, show and hide events run or pause it, and each tick requests a
 * repaint that reads opacity(). A null pulse_ therefore means a steady, opaque dot.
 */
#include "virel_design/src/controls/status_pulse.h"

#include "virel_design/src/virel_palette.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace virel::design {
namespace {

constexpr int kHalfCycleMs = 900;

}  // namespace

QColor statusColor(VirelStatus status, const VirelPalette& p) {
    switch (status) {
        case VirelStatus::connecting:
        case VirelStatus::warning:
            return p.amber();
        case VirelStatus::online:
            return p.success();
        case VirelStatus::offline:
            return p.danger();
        case VirelStatus::idle:
        // A value outside the enum is also drawn muted.
        default:
            return p.textMuted();
    }
}

StatusPulse::StatusPulse(VirelStatus status, double size, QWidget* parent)
    : QWidget(parent), status_(status), size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (status_ == VirelStatus::connecting) startPulse();
}

void StatusPulse::setStatus(VirelStatus status) {
    if (status_ == status) return;  // a pulse that stays connecting keeps running
    status_ = status;
    if (status == VirelStatus::connecting) {
        startPulse();
    } else {
        stopPulse();
    }
    update();
}

void StatusPulse::setDiameter(double size) {
    size_ = size;
    updateGeometry();
    update();
}

bool StatusPulse::isPulsing() const { return pulse_ && pulse_->state() == QAbstractAnimation::Running; }

double StatusPulse::opacity() const {
    if (!pulse_) return 1.0;
    // Maps the animation's 0..1 to 0.55..1: halfway, at 0.5, the opacity is 0.775.
    return 0.55 + 0.45 * pulse_->currentValue().toDouble();
}

QSize StatusPulse::sizeHint() const {
    // Rounds up so a fractional dot fits: 7.5 asks for 8 x 8, and paintEvent centres the dot in
    // it.
    const int d = static_cast<int>(std::ceil(size_));
    return QSize(d, d);
}

void StatusPulse::startPulse() {
    // Ensures at most one animation exists, whatever the caller's state.
    stopPulse();
    auto* pulse = new QVariantAnimation(this);
    // Forward and back: value 0 -> 1 in 900 ms, then 1 -> 0, endlessly (a cycle of 1.8 s).
    pulse->setDuration(2 * kHalfCycleMs);
    pulse->setStartValue(0.0);
    // The peak sits midway through the 1800 ms loop, so the end value meets the start value
    // without a jump.
    pulse->setKeyValueAt(0.5, 1.0);
    pulse->setEndValue(0.0);
    pulse->setLoopCount(-1);
    // Only the dot repaints on a tick.
    connect(pulse, &QVariantAnimation::valueChanged, this, [this] { update(); });
    pulse_ = pulse;
    // A hidden dot keeps its animation stopped until showEvent starts it.
    if (isVisible()) pulse->start();
}

void StatusPulse::stopPulse() {
    if (!pulse_) return;
    pulse_->stop();
    // Deleting the animation also nulls the QPointer, which brings opacity() back to 1.
    delete pulse_.data();
}

void StatusPulse::showEvent(QShowEvent* event) {
    if (pulse_ && pulse_->state() != QAbstractAnimation::Running) {
        // A pulse paused by hideEvent goes on from where it was; one that was never started begins
        // at 0.
        if (pulse_->state() == QAbstractAnimation::Paused) {
            pulse_->resume();
        } else {
            pulse_->start();
        }
    }
    QWidget::showEvent(event);
}

void StatusPulse::hideEvent(QHideEvent* event) {
    if (pulse_ && pulse_->state() == QAbstractAnimation::Running) pulse_->pause();
    QWidget::hideEvent(event);
}

void StatusPulse::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setOpacity(opacity());
    p.setBrush(statusColor(status_, VirelPalette::of(this)));
    const QRectF box(0, 0, size_, size_);
    p.drawEllipse(box.translated((width() - size_) / 2.0, (height() - size_) / 2.0));
}

}  // namespace virel::design
