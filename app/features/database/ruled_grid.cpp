/*
 * Wraps a grid layout without margins or vertical gaps and paints a line under each laid-out row
 * from a given index on.
 */
#include "app/features/database/ruled_grid.h"

#include "virel_design/src/virel_palette.h"

#include <QGridLayout>
#include <QPainter>

namespace virel {

RuledGrid::RuledGrid(int firstRuledRow, QWidget* parent)
    : QWidget(parent), grid_(new QGridLayout(this)), firstRuled_(firstRuledRow) {
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setVerticalSpacing(0);
}

void RuledGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(QPen(design::VirelPalette::of(this).border(), 1));
    for (int row = firstRuled_; row < grid_->rowCount(); ++row) {
        const QRect first = grid_->cellRect(row, 0);
        // A row without height gives an invalid rectangle and gets no line.
        if (!first.isValid()) continue;
        // The half pixel centres the line on the cell's last pixel row: top 0 and height 20 give
        // bottom 19 and y 19.5.
        const qreal y = first.bottom() + 0.5;
        p.drawLine(QPointF(0, y), QPointF(width(), y));
    }
}

}  // namespace virel
