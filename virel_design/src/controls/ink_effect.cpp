/*
 * Turns the host's mouse and hover events into a few flags and two animations, which paint reads
 * to draw the overlay and the ripple. A press starts the growing circle, and a release starts the
 * fade while the growth runs on. The animations draw nothing themselves: each value change asks
 * the host to repaint, and the host has to call paint from its own paint event.
 */
#include "virel_design/src/controls/ink_effect.h"

#include "virel_design/src/virel_palette.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace virel::design {
namespace {

constexpr double kHoverAlpha = 0.08;
constexpr double kRippleAlpha = 0.14;

}  // namespace

InkEffect::InkEffect(QWidget* host) : QObject(host), host_(host) {
    grow_ = new QVariantAnimation(this);
    grow_->setDuration(280);
    grow_->setStartValue(0.0);
    grow_->setEndValue(1.0);
    grow_->setEasingCurve(QEasingCurve::OutCubic);
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(220);
    fade_->setStartValue(1.0);
    fade_->setEndValue(0.0);
    for (QVariantAnimation* a : {grow_, fade_}) {
        connect(a, &QVariantAnimation::valueChanged, host_, [this] { host_->update(); });
    }
    host_->installEventFilter(this);
}

bool InkEffect::eventFilter(QObject* watched, QEvent* event) {
    // Returning false here and at the end lets the host handle its events as usual; the effect
    // only observes them.
    if (watched != host_) return false;
    switch (event->type()) {
        // A disabled widget gets no mouse button handlers called; a double click arrives as a second press.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (host_->isEnabled() && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                press(static_cast<QMouseEvent*>(event)->position());
            }
            break;
        case QEvent::MouseButtonRelease:
            if (host_->isEnabled()) release();
            break;
        case QEvent::Enter:
            setHovered(true);
            break;
        case QEvent::Leave:
            setHovered(false);
            break;
        default:
            break;
    }
    return false;
}

void InkEffect::press(const QPointF& pos) {
    origin_ = pos;
    held_ = true;
    fade_->stop();
    // start() does nothing on a running animation, so a quick second press needs the stop to grow
    // from zero again.
    grow_->stop();
    grow_->start();
    host_->update();
}

void InkEffect::release() {
    // A release without a left press before it, such as one of the right button, must not start a
    // fade.
    if (!held_) return;
    held_ = false;
    fade_->start();
}

void InkEffect::setHovered(bool hovered) {
    if (hovered_ == hovered) return;
    hovered_ = hovered;
    host_->update();
}

// A held press counts even after the growth has finished, so the full circle stays until the
// release.
bool InkEffect::isRippling() const { return held_ || fade_->state() == QAbstractAnimation::Running; }

void InkEffect::paint(QPainter& painter, const QPainterPath& shape, const QColor& color) const {
    const bool rippling = isRippling();
    if (!hovered_ && !rippling) return;
    painter.save();
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.setPen(Qt::NoPen);
    if (hovered_ && host_->isEnabled()) painter.fillPath(shape, withAlpha(color, kHoverAlpha));
    if (rippling) {
        const QRectF r = shape.boundingRect();
        // The farthest corner sets the final radius, so the circle covers the whole shape from any
        // press point. In a 32 px square pressed at (8, 8) that is the corner (32, 32), about 33.9
        // px away.
        const double reach = std::max({std::hypot(origin_.x() - r.left(), origin_.y() - r.top()),
                                       std::hypot(origin_.x() - r.right(), origin_.y() - r.top()),
                                       std::hypot(origin_.x() - r.left(), origin_.y() - r.bottom()),
                                       std::hypot(origin_.x() - r.right(), origin_.y() - r.bottom())});
        const double radius = reach * grow_->currentValue().toDouble();
        // While held, the fade's value may be left over from an earlier ripple, so it is not read.
        // Halfway through a fade the alpha is 0.14 * 0.5 = 0.07.
        const double opacity = held_ ? 1.0 : fade_->currentValue().toDouble();
        painter.setBrush(withAlpha(color, kRippleAlpha * opacity));
        painter.drawEllipse(origin_, radius, radius);
    }
    painter.restore();
}

}  // namespace virel::design
