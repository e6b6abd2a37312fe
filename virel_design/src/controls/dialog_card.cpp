#include "virel_design/src/controls/dialog_card.h"

#include "virel_design/src/virel_palette.h"

#include <QPainter>

namespace virel::design {

DialogCard::DialogCard(QWidget* parent, VirelColor fill) : QWidget(parent), fill_(std::move(fill)) {}

void DialogCard::paintEvent(QPaintEvent*) {
    const VirelPalette palette = VirelPalette::of(this);
    QPainter p(this);
    p.fillRect(rect(), fill_.resolve(palette));
    p.setPen(QPen(palette.border(), 1.0));
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace virel::design
