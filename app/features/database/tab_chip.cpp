/*
 * Paints a flat tab button whose size is the same selected or not, so its neighbours stay put when
 * the selection moves. A click only runs the callback; the chip does not select itself, so its
 * owner has to call setSelected().
 */
#include "app/features/database/tab_chip.h"

#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QFontMetrics>
#include <QPainter>

namespace virel {

TabChip::TabChip(const QString& label, std::function<void()> onTap, QWidget* parent) : QAbstractButton(parent) {
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // An empty function stays unconnected, since calling one would throw.
    if (onTap) connect(this, &QAbstractButton::clicked, this, [onTap] { onTap(); });
}

void TabChip::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

QFont TabChip::labelFont() const { return design::interfaceFont(12, selected_ ? 700 : 500); }

QSize TabChip::sizeHint() const {
    // Measured in bold whatever the state: a text 40 wide gives a chip of 64 by 30.
    const QFontMetrics fm(design::interfaceFont(12, 700));
    return QSize(fm.horizontalAdvance(text()) + 24, 30);
}

void TabChip::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (selected_) {
        p.fillRect(rect(), design::withAlpha(palette.accent(), 0.15));
        // The last two pixel rows: 28 and 29 at a height of 30.
        p.fillRect(QRect(0, height() - 2, width(), 2), palette.accent());
    }
    p.setFont(labelFont());
    p.setPen(selected_ ? palette.accent() : palette.textSecondary());
    p.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace virel
