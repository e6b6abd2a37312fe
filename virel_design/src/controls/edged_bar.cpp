/*
 * Fills a bar and then paints a one-pixel line over one edge.
 */
#include "virel_design/src/controls/edged_bar.h"

#include "virel_design/src/virel_palette.h"

#include <QPainter>

namespace virel::design {

EdgedBar::EdgedBar(VirelColor fill, BarEdge edge, QWidget* parent)
    : QWidget(parent), fill_(std::move(fill)), edge_(edge) {}

void EdgedBar::paintEvent(QPaintEvent*) {
    const VirelPalette palette = VirelPalette::of(this);
    QPainter p(this);
    p.fillRect(rect(), fill_.resolve(palette));
    // The last pixel row is height() - 1: a 40 px bar has its bottom line at y = 39.
    p.fillRect(QRect(0, edge_ == BarEdge::bottom ? height() - 1 : 0, width(), 1), palette.border());
}

}  // namespace virel::design
