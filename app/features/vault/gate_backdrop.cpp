/*
 * Renders the gradient and grid into a pixmap once and copies it to the painter on later calls.
 * Every input of the picture is also a cache key, so a new input must be added to the stale test
 * and to the values stored after drawing.
 */
#include "app/features/vault/gate_backdrop.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace virel {

void GateBackdrop::paint(QPainter& painter, const QSize& size, qreal pixelRatio, const QColor& background,
                         const design::GridPainter& grid) {
    if (size.isEmpty()) return;
    // The test for an empty cachedGrid_ must stand before the dereference, as the short circuit
    // protects it.
    const bool stale = cache_.isNull() || size != cachedSize_ || pixelRatio != cachedRatio_ ||
                       background != cachedBackground_ || !cachedGrid_ || grid.shouldRepaint(*cachedGrid_);
    if (stale) {
        // Rounded up so that the edges stay covered: 101 wide at a ratio of 1.25 is 126.25, hence
        // 127 pixels.
        const QSize pixels(static_cast<int>(std::ceil(size.width() * pixelRatio)),
                           static_cast<int>(std::ceil(size.height() * pixelRatio)));
        cache_ = QPixmap(pixels);
        // Set before the painter opens, so the drawing below works in logical units.
        cache_.setDevicePixelRatio(pixelRatio);
        QPainter p(&cache_);
        const QRectF area(QPointF(0, 0), QSizeF(size));
        QLinearGradient gradient(area.topLeft(), area.bottomRight());
        gradient.setColorAt(0.0, kTopLeft);
        gradient.setColorAt(0.5, background);
        gradient.setColorAt(1.0, kBottomRight);
        p.fillRect(area, gradient);
        grid.paint(p, area.size());
        p.end();
        cachedSize_ = size;
        cachedRatio_ = pixelRatio;
        cachedBackground_ = background;
        cachedGrid_ = grid;
        ++renders_;
    }
    painter.drawPixmap(QPointF(0, 0), cache_);
}

}  // namespace virel
