/*
 * Draws a clickable chip by blending two complete colour sets, unselected and selected, with a
 * progress value between 0 and 1. A click runs the callback and leaves the selection alone; the
 * look changes when setSelected starts an animation, whose ticks repaint the chip. Colours fade
 * with that progress, while the label's weight follows the target state at once. The size is
 * measured with the bold label in both states.
 */
#include "virel_design/src/controls/category_chip.h"

#include "virel_design/src/controls/ink_effect.h"
#include "virel_design/src/virel_fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace virel::design {
namespace {

constexpr int kChipIconSize = 14;
constexpr int kChipIconGap = 6;
constexpr int kChipPaddingX = 10;
constexpr int kChipHeight = 28;
constexpr qreal kChipRadius = 4;

}  // namespace

CategoryChip::CategoryChip(const QString& label, bool selected, std::function<void()> onTap,
                           std::optional<VirelColor> color, VirelIcon icon, QWidget* parent)
    : QAbstractButton(parent), selected_(selected), onTap_(std::move(onTap)), color_(color), icon_(std::move(icon)) {
    setText(label);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ink_ = new InkEffect(this);
    selection_ = new QVariantAnimation(this);
    selection_->setDuration(200);
    // Both ends start at the settled value, so a new chip has nothing to animate until setSelected
    // gives the ends different values.
    selection_->setStartValue(selected ? 1.0 : 0.0);
    selection_->setEndValue(selected ? 1.0 : 0.0);
    connect(selection_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The callback is looked up at click time, so setOnTap takes effect without a new
        // connection; an empty one is skipped.
        if (onTap_) onTap_();
    });
}

void CategoryChip::setSelected(bool selected) {
    if (selected_ == selected) return;
    // Read before selected_ changes: with no animation running, progress() answers from selected_
    // and would already give the target. Read in mid-run, it lets a reversal go on from the colour
    // on screen, say from 0.6 back to 0, without a jump.
    const double from = progress();
    selected_ = selected;
    selection_->stop();
    selection_->setStartValue(from);
    selection_->setEndValue(selected ? 1.0 : 0.0);
    selection_->start();
    updateGeometry();  // the label's weight changes
}

void CategoryChip::setLabel(const QString& label) {
    setText(label);
    updateGeometry();
}

void CategoryChip::setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }

CategoryChip::Colors CategoryChip::colorsFor(bool selected, const VirelPalette& p) const {
    // A colour given to the chip plays no part while it is unselected.
    if (!selected) return {p.panel(), p.border(), p.textSecondary()};
    const QColor chip = color_ ? color_->resolve(p) : p.accent();
    return {withAlpha(chip, 0.14), chip, chip};
}

double CategoryChip::progress() const {
    return selection_->state() == QAbstractAnimation::Running ? selection_->currentValue().toDouble()
                                                              : (selected_ ? 1.0 : 0.0);
}

QFont CategoryChip::labelFont(bool selected) const { return interfaceFont(12, selected ? 700 : 500); }

QSize CategoryChip::sizeHint() const {
    // Wide enough for the bold label, so that selecting does not move its neighbours.
    qreal w = QFontMetricsF(labelFont(true)).horizontalAdvance(text()) + 2 * kChipPaddingX;
    if (!icon_.isNull()) w += kChipIconSize + kChipIconGap;
    // Rounded up so that a fraction of a pixel is not cut: a 40.3 px label with an icon needs 40.3
    // + 20 + 20 = 80.3, hence 81.
    return QSize(static_cast<int>(std::ceil(w)), kChipHeight);
}

void CategoryChip::paintEvent(QPaintEvent*) {
    const VirelPalette p = VirelPalette::of(this);
    const double t = progress();
    const Colors off = colorsFor(false, p);
    const Colors on = colorsFor(true, p);
    const QColor fill = lerpColor(off.fill, on.fill, t);
    const QColor border = lerpColor(off.border, on.border, t);
    const QColor foreground = lerpColor(off.foreground, on.foreground, t);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, kChipRadius, kChipRadius);
    painter.fillPath(shape, fill);
    ink_->paint(painter, shape, foreground);
    // The accent border marks focus only when the window last changed it by keyboard, so a mouse
    // user does not see it.
    const bool focusShown = hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange);
    painter.setPen(QPen(focusShown ? p.accent() : border, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);

    const QFont font = labelFont(selected_);
    const QFontMetricsF fm(font);
    const qreal contentWidth = fm.horizontalAdvance(text()) + (icon_.isNull() ? 0 : kChipIconSize + kChipIconGap);
    // The medium-weight label is usually narrower than the bold one the width was made for;
    // centring shares out the spare room.
    qreal x = (width() - contentWidth) / 2.0;
    if (!icon_.isNull()) {
        icon_.paint(painter,
                    QRectF(std::round(x), std::round((height() - kChipIconSize) / 2.0), kChipIconSize, kChipIconSize),
                    foreground);
        x += kChipIconSize + kChipIconGap;
    }
    painter.setFont(font);
    painter.setPen(foreground);
    // drawText at a point takes the baseline, so the ascent is added to the top of the centred
    // line.
    painter.drawText(QPointF(x, (height() - fm.height()) / 2.0 + fm.ascent()), text());
}

}  // namespace virel::design
