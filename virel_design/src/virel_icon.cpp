/*
 * Paints SVG resources as tinted icons. Each is rendered once at device resolution, recoloured
 * through its coverage and kept in the global pixmap cache, so later paints only draw the pixmap.
 */
#include "virel_design/src/virel_icon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>

namespace virel::design {

VirelIcon VirelIcon::material(const QString& name) {
    return VirelIcon(QStringLiteral(":/virel_design/outlined/%1.svg").arg(name));
}

VirelIcon VirelIcon::materialRound(const QString& name) {
    return VirelIcon(QStringLiteral(":/virel_design/round/%1.svg").arg(name));
}

void VirelIcon::paint(QPainter& painter, const QRectF& rect, const QColor& color) const {
    if (isNull() || rect.isEmpty()) return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounded up so a fractional size is not cut: 18 at ratio 1.25 is 22.5 and gives 23 pixels.
    const QSize pixels(static_cast<int>(std::ceil(rect.width() * dpr)),
                       static_cast<int>(std::ceil(rect.height() * dpr)));
    // The colour goes in with its alpha, so each frame of a cross-fade can add its own entry.
    const QString key = QStringLiteral("virel-icon:%1:%2x%3:%4")
                            .arg(path_)
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'));
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The enclosing block ends the painter before the image is converted.
            QSvgRenderer renderer(path_);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
            // The icons are drawn in one colour; keep their coverage and replace the colour.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), color);
        }
        pixmap = QPixmap::fromImage(image);
        QPixmapCache::insert(key, pixmap);
    }
    // Set on each paint because the key holds pixel sizes, not the ratio: 30 pixels at 1.25 cover
    // 24 logical ones.
    pixmap.setDevicePixelRatio(dpr);
    painter.drawPixmap(rect.topLeft(), pixmap);
}

}  // namespace virel::design
