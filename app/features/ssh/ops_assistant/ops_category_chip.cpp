/*
 * Implements a flat, square-cornered button that paints itself wholly from the current palette and
 * its selected flag. A click does not change that flag; the owner calls setSelected() in answer to
 * the button's signals, which asks for a repaint. Size and painting share chipFont(), so the
 * measured label is the one that is drawn.
 */
#include "app/features/ssh/ops_assistant/ops_category_chip.h"

#include "virel_design/src/controls/ink_effect.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace virel {
namespace {

constexpr int kOpsChipPaddingX = 12;

QFont chipFont() { return design::interfaceFont(11, 600); }

}  // namespace

OpsCategoryChip::OpsCategoryChip(const QString& category, QWidget* parent)
    : QAbstractButton(parent), category_(category) {
    setText(category);
    setAccessibleName(category);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ink_ = new design::InkEffect(this);
}

void OpsCategoryChip::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

OpsCategoryChip::Colors OpsCategoryChip::colorsFor(bool selected, const design::VirelPalette& p) {
    if (selected) return {p.accent(), p.accent(), p.background()};
    return {p.surface(), p.border(), p.textSecondary()};
}

QSize OpsCategoryChip::sizeHint() const {
    const QFontMetricsF fm(chipFont());
    // The text advance is rounded up before the padding is added, so the label is never squeezed:
    // an advance of 30.2 gives 31 + 24 = 55.
    return QSize(static_cast<int>(std::ceil(fm.horizontalAdvance(text()))) + 2 * kOpsChipPaddingX, kHeight);
}

void OpsCategoryChip::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    const Colors colors = colorsFor(selected_, palette);
    QPainter p(this);
    // The half-pixel inset centres the 1-wide border on whole pixels, keeping it sharp and inside
    // the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRect(QRectF(rect()));
    p.fillRect(rect(), colors.fill);
    // Painted over the fill but under border and label, so the ink tints the surface without
    // covering the text.
    ink_->paint(p, shape, colors.label);
    p.setPen(QPen(colors.border, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
    if (hasFocus()) {
        p.setPen(QPen(palette.accent(), 1.0, Qt::DotLine));
        // Inset by two more units, because on a selected chip the border is already in the accent
        // colour.
        p.drawRect(box.adjusted(2, 2, -2, -2));
    }
    p.setFont(chipFont());
    p.setPen(colors.label);
    p.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

}  // namespace virel
