/*
 * Draws a flat button in two layers, the ink effect within a rounded square and the centred icon
 * above it, both in one colour picked at paint time.
 */
#include "app/features/database/db_icon_button.h"

#include "virel_design/src/controls/ink_effect.h"
#include "virel_design/src/virel_palette.h"

#include <QPainter>
#include <QPainterPath>

namespace virel {

DbIconButton::DbIconButton(design::VirelIcon icon, int iconSize, design::VirelColor color, const QString& tooltip,
                           std::function<void()> onPressed, QWidget* parent)
    : QAbstractButton(parent), icon_(std::move(icon)), iconSize_(iconSize), color_(color) {
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    // Tab reaches the button, but a click leaves the keyboard focus where it was, for example in a
    // text field.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ink_ = new design::InkEffect(this);
    // An empty callback is not connected, since calling an empty std::function throws.
    if (onPressed) connect(this, &QAbstractButton::clicked, this, [onPressed] { onPressed(); });
}

void DbIconButton::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QColor color = color_.resolve(palette);
    if (!isEnabled()) color = design::withAlpha(palette.textMuted(), 0.5);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 4, 4);
    ink_->paint(p, shape, color);
    // Centres the icon: a size of 16 gives a 28-pixel button and an offset of 6.
    const QRectF iconRect((width() - iconSize_) / 2.0, (height() - iconSize_) / 2.0, iconSize_, iconSize_);
    icon_.paint(p, iconRect, color);
}

}  // namespace virel
