/*
 * Draws and handles a clickable card that shows one title and a selected state. A click runs the
 * callback given at construction and changes nothing else: the selection moves only through
 * setSelected(), so the owner decides which card is marked. Size and painting share one title font
 * and one padding, which keeps the measured width and the drawn text in step.
 */
#include "app/features/settings/preset_card.h"

#include "virel_design/src/controls/ink_effect.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace virel {
namespace {

constexpr int kPresetPadding = 14;

QFont presetTitleFont() { return design::interfaceFont(14, 700); }

}  // namespace

PresetCard::PresetCard(const QString& title, std::function<void()> onTap, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ink_ = new design::InkEffect(this);
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        // An empty std::function throws when called, so a card without a callback ignores the
        // click.
        if (onTap) onTap();
    });
}

void PresetCard::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

QSize PresetCard::sizeHint() const {
    const QFontMetrics fm(presetTitleFont());
    // A title measuring 60 by 20 px gives a card of 88 by 48 px.
    return QSize(fm.horizontalAdvance(text()) + 2 * kPresetPadding, fm.height() + 2 * kPresetPadding);
}

QSize PresetCard::minimumSizeHint() const { return sizeHint(); }

void PresetCard::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    const QColor fill = selected_ ? design::withAlpha(palette.accent(), kSelectedFillAlpha) : palette.panel();
    const QColor border = selected_ ? palette.accent() : palette.border();
    const QColor title = selected_ ? palette.accent() : palette.text();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the 1-px pen on pixel centres, so the antialiased border stays
    // sharp and inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillRect(rect(), fill);
    QPainterPath shape;
    shape.addRect(QRectF(rect()));
    // The ink goes over the fill but under border and title, which stay crisp while it shows.
    ink_->paint(p, shape, selected_ ? palette.accent() : palette.text());
    p.setPen(QPen(border, 1.0));
    p.drawRect(frame);
    if (hasFocus()) {
        p.setPen(QPen(palette.accent(), 1.0, Qt::DotLine));
        p.drawRect(frame.adjusted(3, 3, -3, -3));
    }
    p.setFont(presetTitleFont());
    p.setPen(title);
    p.drawText(QRectF(rect()).adjusted(kPresetPadding, 0, -kPresetPadding, 0), Qt::AlignVCenter | Qt::AlignLeft,
               text());
}

}  // namespace virel
