/*
 * Paints a one-pixel rule that stretches sideways and keeps its height.
 */
#include "virel_design/src/controls/divider_line.h"

#include "virel_design/src/virel_palette.h"

#include <QPainter>

namespace virel::design {

DividerLine::DividerLine(QWidget* parent, double opacity) : QWidget(parent), opacity_(opacity) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DividerLine::paintEvent(QPaintEvent*) {
    const QColor border = VirelPalette::of(this).border();
    QPainter p(this);
    // From 1.0 upwards the opacity is ignored and the palette's border colour is used as it is.
    p.fillRect(rect(), opacity_ < 1.0 ? withAlpha(border, opacity_) : border);
}

}  // namespace virel::design
