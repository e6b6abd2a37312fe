/*
 * Draws a thin progress bar with two looks, chosen by the fraction: a growing fill above 0, a
 * moving segment at 0. setFraction switches between them by starting or stopping the looping
 * animation, whose current value paintEvent turns into the segment's position.
 */
#include "app/features/update/update_progress_bar.h"

#include "virel_design/src/virel_palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace virel {

UpdateProgressBar::UpdateProgressBar(QWidget* parent) : QWidget(parent), sweep_(new QVariantAnimation(this)) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    sweep_->setStartValue(0.0);
    sweep_->setEndValue(1.0);
    sweep_->setDuration(1400);
    // Loops until stopped; it is started right here because fraction_ begins at 0.
    sweep_->setLoopCount(-1);
    connect(sweep_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    sweep_->start();
}

void UpdateProgressBar::setFraction(double fraction) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    // An unchanged value costs no repaint. Going back to 0, as a new attempt does, starts the
    // sweep again.
    if (fraction == fraction_) return;
    fraction_ = fraction;
    if (isIndeterminate()) {
        sweep_->start();
    } else {
        sweep_->stop();
    }
    update();
}

void UpdateProgressBar::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = rect();
    const double radius = track.height() / 2;
    QPainterPath clip;
    clip.addRoundedRect(track, radius, radius);
    // The clip rounds track and fill alike; at a height of 4 the radius is 2.
    p.setClipPath(clip);
    p.fillRect(track, palette.border());
    QRectF fill = track;
    if (isIndeterminate()) {
        // A third of the width, sweeping from beyond the left edge to beyond the right one.
        const double width = track.width() / 3;
        const double t = sweep_->currentValue().toDouble();
        // For a track 300 wide the segment is 100 wide, and its left edge runs from -100 at t = 0
        // through 100 at 0.5 to 300 at 1.
        fill = QRectF(track.left() - width + t * (track.width() + width), track.top(), width, track.height());
    } else {
        fill.setWidth(track.width() * fraction_);
    }
    p.fillRect(fill, palette.accent());
}

}  // namespace virel
