/*
 * Paints the divider into a pixmap and then only copies that pixmap on later paints. A changed
 * accent or pixel size triggers a fresh rendering, which renders_ counts.
 */
#include "virel_design/src/controls/scan_divider.h"

#include "virel_design/src/virel_palette.h"

#include <QLinearGradient>
#include <QPainter>

namespace virel::design {

ScanDivider::ScanDivider(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
}

void ScanDivider::paintEvent(QPaintEvent*) {
    const QColor accent = VirelPalette::of(this).accent();
    const qreal dpr = devicePixelRatioF();
    // The cache is measured in device pixels: at ratio 2 a 120 x 12 widget needs 240 x 24. Setting
    // the ratio on the pixmap lets the drawing below stay in widget units.
    const QSize pixels = size() * dpr;
    if (cache_.isNull() || cache_.size() != pixels || cachedAccent_ != accent) {
        cache_ = QPixmap(pixels);
        cache_.setDevicePixelRatio(dpr);
        cache_.fill(Qt::transparent);
        QPainter p(&cache_);
        const qreal w = width();
        const qreal mid = kHeight / 2.0;
        QLinearGradient line(0, 0, w, 0);
        line.setColorAt(0.0, Qt::transparent);
        line.setColorAt(0.5, accent);
        line.setColorAt(1.0, Qt::transparent);
        p.fillRect(QRectF(0, mid - 0.5, w, 1.0), line);
        const QColor tick = withAlpha(accent, 0.7);
        p.fillRect(QRectF(0, mid - 3, 2, 6), tick);
        p.fillRect(QRectF(w - 2, mid - 3, 2, 6), tick);
        cachedAccent_ = accent;
        ++renders_;
    }
    QPainter(this).drawPixmap(0, 0, cache_);
}

}  // namespace virel::design
