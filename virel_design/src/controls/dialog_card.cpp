/*
 * Paints a plain box from two colours resolved against the current palette at every repaint.
 */
#include "virel_design/src/controls/dialog_card.h"

#include "virel_design/src/virel_palette.h"

#include <QPainter>

namespace virel::design {

DialogCard::DialogCard(QWidget* parent, VirelColor fill, VirelColor border)
    : QWidget(parent), fill_(std::move(fill)), border_(std::move(border)) {}

void DialogCard::paintEvent(QPaintEvent*) {
    const VirelPalette palette = VirelPalette::of(this);
    QPainter p(this);
    p.fillRect(rect(), fill_.resolve(palette));
    p.setPen(QPen(border_.resolve(palette), 1.0));
    // The half-pixel inset centres the 1-px pen on the outermost pixels.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace virel::design
