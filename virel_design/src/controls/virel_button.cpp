/*
 * Draws an outlined button whose enabled state follows from its callback and whose fill fades when
 * that state changes. setOnPressed stores the callback and sets the enabled flag; Qt then calls
 * changeEvent, which notes the fill of the state being left and starts the animation. Each step of
 * the animation asks for a repaint, and paintEvent takes the blended fill from currentFill, while
 * the border changes at once. sizeHint and paintEvent measure the same upper-case text and icon
 * space, so they must be kept in step.
 */
#include "virel_design/src/controls/virel_button.h"

#include "virel_design/src/controls/ink_effect.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace virel::design {
namespace {

constexpr int kButtonIconSize = 16;
constexpr int kButtonIconGap = 8;
constexpr int kButtonPaddingX = 16;
constexpr int kButtonHeight = 36;
constexpr int kFillMs = 200;

}  // namespace

VirelButton::VirelButton(const QString& label, std::function<void()> onPressed, VirelButtonVariant variant,
                         VirelIcon icon, bool expand, QWidget* parent)
    : QAbstractButton(parent), variant_(variant), icon_(std::move(icon)) {
    setText(label);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // The ink and the animation must exist before setOnPressed below: an empty callback disables
    // the button, and changeEvent then uses both at once.
    ink_ = new InkEffect(this);
    fillAnimation_ = new QVariantAnimation(this);
    fillAnimation_->setDuration(kFillMs);
    fillAnimation_->setStartValue(0.0);
    fillAnimation_->setEndValue(1.0);
    connect(fillAnimation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // Connected once for the button's life: the callback is looked up at the click, so
    // setOnPressed can replace it without a new connection.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onPressed_) onPressed_();
    });
    setExpand(expand);
    setOnPressed(std::move(onPressed));
    fillAnimation_->stop();  // a button is built in its state; only later changes animate
}

void VirelButton::setLabel(const QString& label) {
    setText(label);
    updateGeometry();
}

void VirelButton::setOnPressed(std::function<void()> onPressed) {
    onPressed_ = std::move(onPressed);
    // Tests the member, since the parameter has been moved from. An empty function disables the
    // button, a set one enables it.
    setEnabled(static_cast<bool>(onPressed_));
}

void VirelButton::setButtonIcon(VirelIcon icon) {
    icon_ = std::move(icon);
    updateGeometry();
    update();
}

void VirelButton::setExpand(bool expand) {
    expand_ = expand;
    setSizePolicy(expand ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
}

// The foreground does not depend on enabled, so a disabled button keeps a full-strength label. A
// ghost's fill is transparent in both states, so only its border shows the change.
VirelButton::Colors VirelButton::colorsFor(VirelButtonVariant variant, bool enabled, const VirelPalette& p) {
    const double borderAlpha = enabled ? 0.9 : 0.3;
    const double fillAlpha = enabled ? 0.18 : 0.08;
    switch (variant) {
        case VirelButtonVariant::ghost:
            return {Qt::transparent, withAlpha(p.border(), borderAlpha), p.text()};
        case VirelButtonVariant::danger:
            return {withAlpha(p.danger(), fillAlpha), withAlpha(p.danger(), borderAlpha), p.danger()};
        case VirelButtonVariant::primary:
        default:
            return {withAlpha(p.accent(), fillAlpha), withAlpha(p.accent(), borderAlpha), p.accent()};
    }
}

QColor VirelButton::currentFill() const {
    // The target is resolved anew at each call, so a palette change in mid-fade is followed. The
    // animation's value runs from 0 (the fill left behind) to 1 (the target), and is 0.5 after 100
    // ms.
    const QColor target = colorsFor(variant_, isEnabled(), VirelPalette::of(this)).fill;
    if (fillAnimation_->state() != QAbstractAnimation::Running) return target;
    return lerpColor(fillFrom_, target, fillAnimation_->currentValue().toDouble());
}

QFont VirelButton::labelFont() const { return interfaceFont(12, 700, 1.2); }

QSize VirelButton::sizeHint() const {
    const QFontMetricsF fm(labelFont());
    // Measured in upper case, as it is painted, because capitals are wider. A label 50 wide gives
    // 50 + 32 = 82, or 106 with an icon and its gap.
    qreal w = fm.horizontalAdvance(text().toUpper()) + 2 * kButtonPaddingX;
    if (!icon_.isNull()) w += kButtonIconSize + kButtonIconGap;
    return QSize(static_cast<int>(std::ceil(w)), kButtonHeight);
}

// An expanding button may be squeezed to its padding alone, where paintEvent elides the label. A
// fixed one asks for its full content width.
QSize VirelButton::minimumSizeHint() const { return expand_ ? QSize(2 * kButtonPaddingX, kButtonHeight) : sizeHint(); }

void VirelButton::setContentColor(VirelColor color) {
    contentColor_ = std::move(color);
    update();
}

QColor VirelButton::contentColor(const VirelPalette& palette) const {
    return contentColor_ ? contentColor_->resolve(palette) : colorsFor(variant_, isEnabled(), palette).foreground;
}

void VirelButton::paintEvent(QPaintEvent*) {
    const VirelPalette palette = VirelPalette::of(this);
    Colors colors = colorsFor(variant_, isEnabled(), palette);
    // The override holds in both enabled states and also tints the ink; contentColor follows the
    // same choice and must stay equal to it.
    if (contentColor_) colors.foreground = contentColor_->resolve(palette);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect());
    QPainterPath shape;
    shape.addRect(outer);

    p.fillRect(outer, currentFill());
    // Painted over the fill but before the border, focus ring and label, which therefore stay on
    // top of the ink.
    ink_->paint(p, shape, colors.foreground);
    p.setPen(QPen(colors.border, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(outer.adjusted(0.5, 0.5, -0.5, -0.5));
    // The inner ring shows only after focus was moved by the keyboard, not after a click.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        p.setPen(QPen(palette.accent(), 1.0));
        p.drawRect(outer.adjusted(2.5, 2.5, -2.5, -2.5));
    }

    // Icon and label centred as one row.
    const QFont font = labelFont();
    const QFontMetricsF fm(font);
    const QString label = text().toUpper();
    const qreal labelWidth = fm.horizontalAdvance(label);
    const qreal contentWidth = labelWidth + (icon_.isNull() ? 0 : kButtonIconSize + kButtonIconGap);
    // Centred while there is room, else held at the left padding. For a content of 106, a width of
    // 200 gives 47; a width of 80 would give -13, so 16 is used.
    qreal x = std::max<qreal>(kButtonPaddingX, (width() - contentWidth) / 2.0);
    if (!icon_.isNull()) {
        icon_.paint(
            p, QRectF(std::round(x), std::round((height() - kButtonIconSize) / 2.0), kButtonIconSize, kButtonIconSize),
            colors.foreground);
        x += kButtonIconSize + kButtonIconGap;
    }
    p.setFont(font);
    p.setPen(colors.foreground);
    // Only half the padding is kept free at the right before the label is cut. At a width of 80
    // with an icon, x is now 40, which leaves 80 - 40 - 8 = 32, so a label 50 wide is elided; at
    // its hinted width of 106 it has 58 and is shown whole.
    const qreal available = width() - x - kButtonPaddingX / 2.0;
    const QString shown = labelWidth > available ? fm.elidedText(label, Qt::ElideRight, available) : label;
    p.drawText(QPointF(x, (height() - fm.height()) / 2.0 + fm.ascent()), shown);
}

void VirelButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // The state flag has already changed: start from the colour of the other state.
        fillFrom_ = colorsFor(variant_, !isEnabled(), VirelPalette::of(this)).fill;
        fillAnimation_->stop();
        fillAnimation_->start();
        // A disabled widget gets no mouse events, so the release of a press under way may not
        // arrive; the ink is let go here instead.
        if (!isEnabled()) ink_->release();
    }
    QAbstractButton::changeEvent(event);
}

}  // namespace virel::design
