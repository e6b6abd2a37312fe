/*
 * Paints a plain icon button in layers: the ink effect first, then a focus ring, then the icon on
 * top. Clicks and keyboard handling come from QAbstractButton; the code here supplies only look,
 * size and names.
 */
#include "app/features/ssh/ops_assistant/ops_icon_button.h"

#include "virel_design/src/controls/ink_effect.h"
#include "virel_design/src/virel_palette.h"

#include <QPainter>
#include <QPainterPath>

namespace virel {

OpsIconButton::OpsIconButton(design::VirelIcon icon, design::VirelColor color, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent), icon_(std::move(icon)), color_(color) {
    setToolTip(tooltip);
    // The button has no text, so the tooltip also serves as the name that assistive tools read
    // out.
    setAccessibleName(tooltip);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(kSize, kSize);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ink_ = new design::InkEffect(this);
}

void OpsIconButton::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    // Resolved at paint time, not stored, so the icon follows a palette change with the next
    // repaint.
    const QColor color = color_.resolve(palette);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRect(QRectF(rect()));
    ink_->paint(p, shape, color);
    if (hasFocus()) {
        p.setPen(QPen(design::withAlpha(palette.accent(), 0.6), 1.0));
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // Centred in the actual size, which may exceed the minimum; at 32 x 32 the icon starts at 8.5.
    const QRectF iconRect((width() - kIconSize) / 2.0, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    icon_.paint(p, iconRect, color);
}

}  // namespace virel
