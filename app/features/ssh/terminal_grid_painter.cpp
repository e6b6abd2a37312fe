#include "app/features/ssh/terminal_grid_painter.h"

#include "virel_design/src/virel_palette.h"

#include <QPainter>
#include <QPen>

namespace virel {

void TerminalGridPainter::paint(QPainter& painter, const QSizeF& size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Lines on whole pixels: a 1-px line centred on x = 0.5 covers exactly one column.
    QPen pen(design::withAlpha(lineColor_, kLineAlpha), 1.0);
    pen.setCosmetic(true);
    painter.setPen(pen);
    for (int x = 0; x < size.width(); x += kStep) {
        painter.drawLine(QPointF(x + 0.5, 0), QPointF(x + 0.5, size.height()));
    }
    for (int y = 0; y < size.height(); y += kStep) {
        painter.drawLine(QPointF(0, y + 0.5), QPointF(size.width(), y + 0.5));
    }
    painter.restore();
}

}  // namespace virel
