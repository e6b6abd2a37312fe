/*
 * Paints a flat button from its TextButtonLook, with the colours chosen by fillColor and
 * labelColor from the style and the enabled and busy states. The busy spinner is a child widget,
 * created on first need, that takes the icon's place. Text, icon, ink and focus frame all use the
 * same label colour.
 */
#include "virel_design/src/controls/text_button.h"

#include "virel_design/src/controls/busy_spinner.h"
#include "virel_design/src/controls/ink_effect.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace virel::design {
namespace {

constexpr double kDisabledAlpha = 0.38;
constexpr double kBusyFillAlpha = 0.45;
constexpr int kIconSize = 14;
constexpr int kIconGap = 6;

QFont textButtonFont() { return interfaceFont(13, 600); }

}  // namespace

TextButton::TextButton(const QString& label, QWidget* parent, VirelColor color, TextButtonStyle style)
    : TextButton(label, TextButtonLook{style, std::move(color)}, parent) {}

TextButton::TextButton(const QString& label, TextButtonLook look, QWidget* parent)
    : QAbstractButton(parent), look_(std::move(look)) {
    setText(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ink_ = new InkEffect(this);
}

QSize TextButton::sizeHint() const {
    const QFontMetricsF fm(textButtonFont());
    const int iconRoom = look_.icon.isNull() ? 0 : kIconSize + kIconGap;
    // Padding counts on both sides: a label 40 wide with padding 12 and an icon needs 40 + 24 + 20
    // = 84, unless minWidth is larger.
    const int width = static_cast<int>(std::ceil(fm.horizontalAdvance(text()))) + 2 * look_.padding + iconRoom;
    return QSize(std::max(look_.minWidth, width), look_.height);
}

QColor TextButton::fillColor() const {
    if (look_.style == TextButtonStyle::text) return QColor(Qt::transparent);
    const VirelPalette palette = VirelPalette::of(this);
    // Tested before isEnabled(), so a button that is both busy and disabled keeps its tinted fill
    // instead of the grey one.
    if (busy_) return withAlpha(look_.color.resolve(palette), kBusyFillAlpha);
    return isEnabled() ? look_.color.resolve(palette) : palette.border();
}

QColor TextButton::labelColor() const {
    const VirelPalette palette = VirelPalette::of(this);
    if (look_.style == TextButtonStyle::filled) {
        // Busy outranks disabled here too, matching fillColor; the text style below fades whenever
        // the button is disabled.
        if (!isEnabled() && !busy_) return palette.textMuted();
        return look_.label ? look_.label->resolve(palette) : onAccent(palette);
    }
    const QColor label = look_.color.resolve(palette);
    return isEnabled() ? label : withAlpha(label, kDisabledAlpha);
}

void TextButton::setBusy(bool busy) {
    busy_ = busy;
    // Clearing a busy state that was never set creates no spinner. The flag changes only the look:
    // clicks are still accepted unless the caller also disables the button.
    if (busy || spinner_) spinner()->setVisible(busy);
    update();
}

BusySpinner* TextButton::spinner() {
    if (!spinner_) {
        const VirelColor color = look_.style == TextButtonStyle::filled
                                     ? look_.label.value_or(VirelColor(onAccent(VirelPalette::of(this))))
                                     : look_.color;
        spinner_ = new BusySpinner(kIconSize, 2.0, color, this);
        spinner_->hide();
        // Placed at once, because a resize event may not follow; resizeEvent keeps it centred
        // afterwards.
        spinner_->move(look_.padding, (height() - spinner_->height()) / 2);
    }
    return spinner_;
}

void TextButton::resizeEvent(QResizeEvent* event) {
    if (spinner_) spinner_->move(look_.padding, (height() - spinner_->height()) / 2);
    QAbstractButton::resizeEvent(event);
}

void TextButton::paintEvent(QPaintEvent*) {
    const QColor label = labelColor();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRect(QRectF(rect()));
    p.fillRect(rect(), fillColor());
    // A button that is disabled and not busy shows no ink.
    if (isEnabled() || busy_) ink_->paint(p, shape, label);
    QRectF textRect(rect());
    int align = Qt::AlignCenter;
    if (!look_.icon.isNull()) {
        // The spinner has the icon's size and left edge, so leaving the icon out frees exactly its
        // spot.
        if (!busy_) {
            look_.icon.paint(p, QRectF(look_.padding, (height() - kIconSize) / 2.0, kIconSize, kIconSize), label);
        }
        // Reserves the icon's room even while busy, so the label does not shift when the spinner
        // appears.
        textRect.adjust(look_.padding + kIconSize + kIconGap, 0, -look_.padding, 0);
        align = Qt::AlignVCenter | Qt::AlignLeft;
    }
    if (hasFocus()) {
        p.setPen(QPen(label, 1.0, Qt::DotLine));
        // The half-pixel inset centres the 1 px pen on whole pixels: at width 100 the sides run at
        // 2.5 and 97.5.
        p.drawRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5));
    }
    p.setFont(textButtonFont());
    p.setPen(label);
    p.drawText(textRect, align, text());
}

}  // namespace virel::design
