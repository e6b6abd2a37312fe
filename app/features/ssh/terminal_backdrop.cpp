/*
 * Paints the terminal's ground from a kept pixmap. paintEvent compares what the pixmap was made
 * from (pixel size, ratio, background colour, grid) with the current values, redraws it when one
 * differs, then copies the exposed part to the widget. currentPainter reads the palette anew at
 * each call, so a palette change shows up in that comparison.
 */
#include "app/features/ssh/terminal_backdrop.h"

#include "virel_design/src/virel_palette.h"

#include <QPaintEvent>
#include <QPainter>

namespace virel {

TerminalBackdrop::TerminalBackdrop(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

namespace {

constexpr int kTerminalGridStep = 28;
constexpr double kTerminalGridAlpha = 0.18;

}  // namespace

design::GridPainter TerminalBackdrop::currentPainter() const {
    return design::GridPainter(design::VirelPalette::of(this).border(), kTerminalGridStep, kTerminalGridAlpha);
}

void TerminalBackdrop::paintEvent(QPaintEvent* event) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    const design::GridPainter grid = currentPainter();
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    // cachedGrid_ is tested before it is dereferenced: it is empty until the first render.
    const bool stale = cache_.isNull() || cache_.size() != pixels || cachedRatio_ != ratio ||
                       cachedBackground_ != palette.background() || !cachedGrid_ || grid.shouldRepaint(*cachedGrid_);
    if (stale) {
        cache_ = QPixmap(pixels);
        cache_.setDevicePixelRatio(ratio);
        cache_.fill(palette.background());
        QPainter p(&cache_);
        grid.paint(p, QSizeF(size()));
        cachedRatio_ = ratio;
        cachedBackground_ = palette.background();
        cachedGrid_ = grid;
        ++renders_;
    }
    // One copy a frame, of the exposed part only.
    QPainter painter(this);
    const QRegion& exposed = event->region();
    painter.setClipRegion(exposed);
    const QRect r = exposed.boundingRect();
    // The source rectangle is in device pixels: at ratio 2, a point at 10 reads from 20.
    painter.drawPixmap(r, cache_, QRectF(r.topLeft() * ratio, r.size() * ratio));
}

}  // namespace virel
