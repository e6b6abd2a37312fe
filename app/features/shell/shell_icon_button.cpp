#include "app/features/shell/shell_icon_button.h"

#include "virel_design/src/controls/ink_effect.h"
#include "virel_design/src/virel_palette.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

namespace virel {

ShellIconButton::ShellIconButton(design::VirelIcon icon, int iconSize, design::VirelColor color, const QString& tooltip,
                                 std::function<void()> onPressed, QWidget* parent)
    : QAbstractButton(parent), icon_(std::move(icon)), iconSize_(iconSize), color_(color) {
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(kMinSize, kMinSize);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ink_ = new design::InkEffect(this);
    if (onPressed) connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] { onPressed(); });
}

void ShellIconButton::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    const QColor color = color_.resolve(palette);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    ink_->paint(p, shape, color);
    if (hasFocus() && keyboardFocus_) {
        p.setPen(QPen(design::withAlpha(palette.accent(), 0.6), 1.0));
        p.drawEllipse(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5));
    }
    const QRectF iconRect((width() - iconSize_) / 2.0, (height() - iconSize_) / 2.0, iconSize_, iconSize_);
    icon_.paint(p, iconRect, color);
}

void ShellIconButton::focusInEvent(QFocusEvent* event) {
    keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

}  // namespace virel
