/*
 * Paints a turning arc whose shape follows from one number, the animation's value, which runs from
 * 0 to 1 and starts over. Each new value schedules a repaint, and painting derives both angles
 * from it. Showing the widget starts the clock and hiding it stops it, so no ticks run for a
 * hidden spinner.
 */
#include "virel_design/src/controls/busy_spinner.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace virel::design {
namespace {

constexpr int kCycleMs = 1333;

}  // namespace

BusySpinner::BusySpinner(int diameter, double strokeWidth, VirelColor color, QWidget* parent)
    : QWidget(parent), strokeWidth_(strokeWidth), color_(color) {
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(kCycleMs);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setLoopCount(-1);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void BusySpinner::setColor(VirelColor color) {
    color_ = color;
    update();
}

bool BusySpinner::isSpinning() const { return animation_->state() == QAbstractAnimation::Running; }

void BusySpinner::showEvent(QShowEvent* event) {
    animation_->start();
    QWidget::showEvent(event);
}

void BusySpinner::hideEvent(QHideEvent* event) {
    animation_->stop();
    QWidget::hideEvent(event);
}

void BusySpinner::paintEvent(QPaintEvent*) {
    const double t = animation_->currentValue().toDouble();
    // The arc's length breathes between 10 and 270 degrees while the whole turns; it starts half-way, so that a
    // spinner that has just appeared already reads as an arc.
    const double sweep = 140.0 + 130.0 * std::sin(2.0 * M_PI * t);
    // Qt counts angles counter-clockwise, so the minus sign turns the arc clockwise. Subtracting
    // half the sweep keeps the arc's middle at -720 * t: two whole turns a cycle, so the loop
    // restarts without a jump. At t = 0.25 the arc spans 270 degrees, from -315 to -45.
    const double start = -360.0 * t * 2.0 - sweep / 2.0;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color_.resolve(VirelPalette::of(this)), strokeWidth_);
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    // The pen straddles its path, so half its width inward keeps the stroke inside the widget.
    const double inset = strokeWidth_ / 2.0;
    p.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), static_cast<int>(start * 16),
              static_cast<int>(sweep * 16));
}

}  // namespace virel::design
