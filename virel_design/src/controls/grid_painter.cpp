#include "virel_design/src/controls/grid_painter.h"

#include "virel_design/src/virel_palette.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>

namespace virel::design {

void GridPainter::paint(QPainter& painter, const QSizeF& size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Lines on whole pixels: a 1-px line centred on x = 0.5 covers exactly one column.
    QPen pen(withAlpha(lineColor_, lineAlpha_), 1.0);
    pen.setCosmetic(true);
    painter.setPen(pen);
    for (int x = 0; x < size.width(); x += step_) {
        painter.drawLine(QPointF(x + 0.5, 0), QPointF(x + 0.5, size.height()));
    }
    for (int y = 0; y < size.height(); y += step_) {
        painter.drawLine(QPointF(0, y + 0.5), QPointF(size.width(), y + 0.5));
    }

    if (bandColor_) {
        // The band's own colour at zero opacity at the ends, so that the fade does not pass through grey.
        QLinearGradient band(QPointF(0, 0), QPointF(size.width(), 0));
        band.setColorAt(0.0, withAlpha(*bandColor_, 0.0));
        band.setColorAt(0.5, withAlpha(*bandColor_, kBandAlpha));
        band.setColorAt(1.0, withAlpha(*bandColor_, 0.0));
        painter.fillRect(QRectF(QPointF(0, 0), size), band);
    }
    painter.restore();
}

}  // namespace virel::design
