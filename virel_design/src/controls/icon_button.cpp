/*
 * Draws a fixed-size button in layers: the hover and ripple ink, then the focus ring, then the
 * icon. The look given at construction sets size, outline, ring rule and disabled colouring, while
 * setFace swaps only icon, colour and tooltip. One resolved colour feeds both ink and icon, so the
 * two match in each state. No mouse handler here forwards presses, because the ink effect filters
 * the button's events itself.
 */
#include "virel_design/src/controls/icon_button.h"

#include "virel_design/src/controls/ink_effect.h"
#include "virel_design/src/virel_palette.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

namespace virel::design {

IconButton::IconButton(VirelIcon icon, VirelColor color, const QString& tooltip, IconButtonLook look,
                       std::function<void()> onPressed, QWidget* parent)
    : QAbstractButton(parent), icon_(std::move(icon)), color_(std::move(color)), look_(std::move(look)) {
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(look_.size, look_.size);
    ink_ = new InkEffect(this);
    // Calling an empty std::function throws, so an empty one is not connected.
    if (onPressed) connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] { onPressed(); });
}

void IconButton::setFace(VirelIcon icon, VirelColor color, const QString& tooltip) {
    icon_ = std::move(icon);
    color_ = std::move(color);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    update();
}

QColor IconButton::paintedColor() const {
    const VirelPalette palette = VirelPalette::of(this);
    if (isEnabled()) return color_.resolve(palette);
    // The replacement colour is chosen first and the opacity applied to it second, so a look may
    // use both; with an alpha of 1.0 the colour keeps its own.
    QColor color = look_.disabledColor ? look_.disabledColor->resolve(palette) : color_.resolve(palette);
    if (look_.disabledAlpha < 1.0) color = withAlpha(color, look_.disabledAlpha);
    return color;
}

bool IconButton::showsFocusRing() const {
    switch (look_.focusRing) {
        case IconButtonFocusRing::none:
            return false;
        case IconButtonFocusRing::keyboard:
            // The flag keeps its value after the focus has left, so hasFocus() is tested too.
            return hasFocus() && keyboardFocus_;
        case IconButtonFocusRing::any:
            return hasFocus();
    }
    return false;
}

void IconButton::paintEvent(QPaintEvent*) {
    const QColor color = paintedColor();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outline = QRectF(rect()).adjusted(look_.inset, look_.inset, -look_.inset, -look_.inset);
    QPainterPath shape;
    if (look_.shape == IconButtonShape::circle) {
        shape.addEllipse(outline);
    } else {
        shape.addRoundedRect(outline, look_.radius, look_.radius);
    }
    ink_->paint(p, shape, color);
    if (showsFocusRing()) {
        // Half a pixel inside the outline, so that the 1-px ring falls on whole pixels.
        const QRectF ring = outline.adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(withAlpha(VirelPalette::of(this).accent(), 0.6), 1.0));
        if (look_.shape == IconButtonShape::circle) {
            p.drawEllipse(ring);
        } else {
            // The ring lies half a pixel further in, so its radius shrinks by as much: 4 becomes
            // 3.5, while 0 becomes -0.5 and takes the plain rectangle.
            const double radius = look_.radius - 0.5;
            if (radius > 0) {
                p.drawRoundedRect(ring, radius, radius);
            } else {
                p.drawRect(ring);
            }
        }
    }
    // With the default look this leaves (32 - 18) / 2 = 7 px on each side.
    const double side = look_.iconSize;
    icon_.paint(p, QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side), color);
}

void IconButton::focusInEvent(QFocusEvent* event) {
    keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

}  // namespace virel::design
