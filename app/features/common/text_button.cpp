/*
 * Paints a flat button in one of two styles from a single palette colour. The colour is resolved
 * against the palette at each use and not stored as a QColor, so a repaint picks up the current
 * palette. Measuring and painting share one font function, which keeps the width true to the drawn
 * label.
 */
#include "app/features/common/text_button.h"

#include "virel_design/src/controls/ink_effect.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace virel {
namespace {

constexpr int kTextButtonHeight = 34;
constexpr int kPadding = 12;
constexpr double kDisabledAlpha = 0.38;

QFont textButtonFont() { return design::interfaceFont(13, 600); }

}  // namespace

TextButton::TextButton(const QString& label, QWidget* parent, design::VirelColor color, TextButtonStyle style)
    : QAbstractButton(parent), color_(std::move(color)), style_(style) {
    setText(label);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ink_ = new design::InkEffect(this);
}

QSize TextButton::sizeHint() const {
    const QFontMetricsF fm(textButtonFont());
    // Rounded up so that a fractional width does not cut the label: 51.3 px of text gives 52 + 24
    // = 76 px. Short labels are held at 48 px.
    return QSize(std::max(48, static_cast<int>(std::ceil(fm.horizontalAdvance(text()))) + 2 * kPadding),
                 kTextButtonHeight);
}

QColor TextButton::fillColor() const {
    if (style_ == TextButtonStyle::text) return QColor(Qt::transparent);
    const design::VirelPalette palette = design::VirelPalette::of(this);
    return isEnabled() ? color_.resolve(palette) : palette.border();
}

void TextButton::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QColor label;
    if (style_ == TextButtonStyle::filled) {
        label = isEnabled() ? design::onAccent(palette) : palette.textMuted();
    } else {
        label = color_.resolve(palette);
        // A text button has no fill that could show the disabled state, so the label itself fades.
        if (!isEnabled()) label = design::withAlpha(label, kDisabledAlpha);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRect(QRectF(rect()));
    p.fillRect(rect(), fillColor());
    // Painted between fill and label, so the ripple does not cover the text; a disabled button
    // shows none.
    if (isEnabled()) ink_->paint(p, shape, label);
    if (hasFocus()) {
        p.setPen(QPen(label, 1.0, Qt::DotLine));
        // The half pixel puts the 1 px line on whole pixels, inside the button's edge.
        p.drawRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5));
    }
    p.setFont(textButtonFont());
    p.setPen(label);
    p.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

}  // namespace virel
