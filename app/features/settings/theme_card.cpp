/*
 * Sizes and paints one tappable card, a colour swatch above a text label, whose fill and border
 * follow a selected flag. A tap only runs the caller's onTap and leaves the flag alone, so the
 * owner has to call setSelected on the cards it wants marked or unmarked. sizeHint and paintEvent
 * work from the same padding, gap, swatch height and label font, so a new measure has to go into
 * both.
 */
#include "app/features/settings/theme_card.h"

#include "virel_design/src/controls/ink_effect.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace virel {
namespace {

constexpr int kThemePadding = 10;
constexpr int kThemeGap = 8;

QFont themeLabelFont() { return design::interfaceFont(13, 700); }

}  // namespace

ThemeCard::ThemeCard(const QString& label, const QColor& swatch, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), swatch_(swatch) {
    setText(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ink_ = new design::InkEffect(this);
    // Calling an empty std::function throws, so a card built without an action needs this check.
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap) onTap();
    });
}

void ThemeCard::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

QSize ThemeCard::sizeHint() const {
    const QFontMetrics fm(themeLabelFont());
    // A label 40 px wide falls below the floor of 56, so the card asks for 56 + 20 = 76 px.
    return QSize(std::max(56, fm.horizontalAdvance(text())) + 2 * kThemePadding,
                 2 * kThemePadding + kSwatchHeight + kThemeGap + fm.height());
}

QSize ThemeCard::minimumSizeHint() const { return sizeHint(); }

void ThemeCard::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moving the edge in by half a pixel centres the 1-px pen on pixels; without it antialiasing
    // would smear the border over two.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillRect(rect(), selected_ ? design::withAlpha(palette.accent(), kSelectedFillAlpha) : palette.panel());
    QPainterPath shape;
    shape.addRect(QRectF(rect()));
    ink_->paint(p, shape, selected_ ? palette.accent() : palette.text());
    p.setPen(QPen(selected_ ? palette.accent() : palette.border(), 1.0));
    p.drawRect(frame);
    if (hasFocus()) {
        p.setPen(QPen(palette.accent(), 1.0, Qt::DotLine));
        p.drawRect(frame.adjusted(3, 3, -3, -3));
    }

    const QRectF swatchRect(kThemePadding, kThemePadding, width() - 2 * kThemePadding, kSwatchHeight);
    p.fillRect(swatchRect, swatch_);
    p.setPen(QPen(palette.border(), 1.0));
    p.drawRect(swatchRect.adjusted(0.5, 0.5, -0.5, -0.5));

    p.setFont(themeLabelFont());
    p.setPen(palette.text());
    // The bottom of a QRectF is top plus height, so the label starts at 10 + 28 + 8 = 46 and gets
    // one text line at the hinted height.
    const QRectF labelRect(kThemePadding, swatchRect.bottom() + kThemeGap, width() - 2 * kThemePadding,
                           height() - swatchRect.bottom() - kThemeGap - kThemePadding);
    p.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft, text());
}

}  // namespace virel
