/*
 * Draws an icon-only button whose look can be swapped while it is in use. The colour is kept
 * unresolved and looked up in the palette at each paint, so a palette change needs no call to
 * setLook().
 */
#include "app/features/sftp/sftp_icon_button.h"

#include "virel_design/src/controls/ink_effect.h"
#include "virel_design/src/virel_palette.h"

#include <QPainter>
#include <QPainterPath>

namespace virel {

SftpIconButton::SftpIconButton(design::VirelIcon icon, design::VirelColor color, const QString& tooltip, int size,
                               int iconSize, QWidget* parent)
    : QAbstractButton(parent), icon_(std::move(icon)), color_(color), size_(size), iconSize_(iconSize) {
    setToolTip(tooltip);
    // The button has no text, so the tooltip doubles as its name for assistive tools; setLook()
    // keeps the two equal.
    setAccessibleName(tooltip);
    // Tab reaches the button, but a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(size_, size_);
    ink_ = new design::InkEffect(this);
}

void SftpIconButton::setLook(design::VirelIcon icon, design::VirelColor color, const QString& tooltip) {
    icon_ = std::move(icon);
    color_ = color;
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    update();
}

void SftpIconButton::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QColor color = color_.resolve(palette);
    if (!isEnabled()) color = design::withAlpha(color, 0.35);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    // The ink goes down before the icon, which therefore stays on top of it.
    ink_->paint(p, shape, color);
    // Centres the icon: 18 in a button of 32 starts at (32 - 18) / 2 = 7.
    const QRectF iconRect((width() - iconSize_) / 2.0, (height() - iconSize_) / 2.0, iconSize_, iconSize_);
    icon_.paint(p, iconRect, color);
}

}  // namespace virel
