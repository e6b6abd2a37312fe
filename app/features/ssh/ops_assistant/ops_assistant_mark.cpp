/*
 * Draws the assistant's glyph as vectors scaled to the shorter side of its canvas, and shows it in
 * a widget through a cached pixmap. State setters and palette changes go through
 * updateIfChanged(), which asks for a repaint only if the colours would differ. paintEvent() then
 * decides whether the pixmap must be rendered again or can just be copied. The colours in
 * cachedPainter_ and the ratio in cachedRatio_ describe the pixmap, so the three must change
 * together.
 */
#include "app/features/ssh/ops_assistant/ops_assistant_mark.h"

#include "virel_design/src/theme_controller.h"
#include "virel_design/src/virel_palette.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace virel {
namespace {

constexpr double kRadius = 0.36;
constexpr double kCentreX = 0.5;
constexpr double kCentreY = 0.48;
constexpr double kFlatten = 0.92;

}  // namespace

std::array<QPointF, 6> OpsAssistantPainter::hexagonCorners(double s) {
    const double r = kRadius * s;
    std::array<QPointF, 6> corners;
    for (int i = 0; i < 6; ++i) {
        // Clockwise from the positive x axis in screen coordinates, starting at the top corner.
        const double angle = (i * 60.0 - 90.0) * std::numbers::pi / 180.0;
        // Only the sine term is flattened, so the hexagon loses height but no width. For s = 20, r
        // is 7.2 and the top corner (i = 0, -90 degrees) lies at (10, 9.6 - 0.92 * 7.2) = (10,
        // 2.976).
        corners[i] = QPointF(kCentreX * s + r * std::cos(angle), kCentreY * s + kFlatten * r * std::sin(angle));
    }
    return corners;
}

QLineF OpsAssistantPainter::bar(double s) {
    const double r = kRadius * s;
    // The bar sits slightly above the centre: for s = 20 it runs from x = 6.976 to 13.024 at y =
    // 9.024.
    const double y = kCentreY * s - 0.08 * r;
    return QLineF(kCentreX * s - 0.42 * r, y, kCentreX * s + 0.42 * r, y);
}

QRectF OpsAssistantPainter::square(double s) {
    const double r = kRadius * s;
    const double side = 0.12 * s;
    const QPointF centre(kCentreX * s, kCentreY * s + 0.38 * r);
    return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

QPen OpsAssistantPainter::outlinePen(double s, const QColor& color) {
    // The lower limit takes over below s of about 12.2, where 0.09 * s would fall under 1.1 and
    // the outline would get too faint.
    QPen pen(color, std::max(0.09 * s, 1.1));
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setCapStyle(Qt::SquareCap);
    return pen;
}

QPen OpsAssistantPainter::barPen(double s, const QColor& color) {
    QPen pen(color, std::max(0.08 * s, 1.0));
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

void OpsAssistantPainter::paint(QPainter& painter, const QSizeF& size) const {
    const double s = std::min(size.width(), size.height());
    // Written as a negation so that a NaN side is turned away along with zero and negative ones.
    if (!(s > 0)) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    const std::array<QPointF, 6> corners = hexagonCorners(s);
    QPainterPath hexagon;
    hexagon.moveTo(corners[0]);
    for (int i = 1; i < 6; ++i) hexagon.lineTo(corners[i]);
    hexagon.closeSubpath();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(outlinePen(s, color_));
    painter.drawPath(hexagon);

    painter.setPen(barPen(s, color_));
    painter.drawLine(bar(s));

    // The square is fill only; a pen left on from the bar would widen it by half the stroke on
    // each side.
    painter.setPen(Qt::NoPen);
    painter.setBrush(accentColor_);
    painter.drawRect(square(s));
    painter.restore();
}

OpsAssistantMark::OpsAssistantMark(int size, bool active, bool disabled, QWidget* parent)
    : QWidget(parent), size_(std::max(0, size)), active_(active), disabled_(disabled) {
    setFixedSize(size_, size_);
    setAttribute(Qt::WA_TranslucentBackground);
    // The theme repaints every window on each frame of a change; between changes nothing here needs a repaint.
    if (auto* theme = design::ThemeController::instance()) {
        connect(theme, &design::ThemeController::paletteChanged, this, [this] { updateIfChanged(); });
    }
}

void OpsAssistantMark::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    updateIfChanged();
}

void OpsAssistantMark::setMarkDisabled(bool disabled) {
    if (disabled_ == disabled) return;
    disabled_ = disabled;
    updateIfChanged();
}

OpsAssistantPainter OpsAssistantMark::currentPainter() const {
    const design::VirelPalette p = design::VirelPalette::of(this);
    const QColor outline = disabled_ ? p.textMuted() : (active_ ? p.accent() : p.textSecondary());
    return OpsAssistantPainter(outline, design::withAlpha(p.accent(), kSquareAlpha));
}

void OpsAssistantMark::updateIfChanged() {
    // With no picture rendered yet there is nothing to compare against, so the update is requested
    // unconditionally.
    if (!cachedPainter_ || currentPainter().shouldRepaint(*cachedPainter_)) update();
}

void OpsAssistantMark::paintEvent(QPaintEvent*) {
    if (size_ <= 0) return;
    const qreal ratio = devicePixelRatioF();
    const OpsAssistantPainter painter = currentPainter();
    // size_ is missing from the test because it is set only in the constructor. The ratio is
    // compared here, at paint time, so moving to a screen with another scale renders the picture
    // anew.
    if (cache_.isNull() || ratio != cachedRatio_ || !cachedPainter_ || painter.shouldRepaint(*cachedPainter_)) {
        // Rounded up so that a fractional scale does not cut off the edge: size 15 at ratio 1.5
        // gives 22.5, hence 23 pixels.
        const int pixels = static_cast<int>(std::ceil(size_ * ratio));
        cache_ = QPixmap(pixels, pixels);
        // Must be set before the painter opens on the pixmap, so that drawing uses logical units
        // and size_ fills the picture at any ratio.
        cache_.setDevicePixelRatio(ratio);
        cache_.fill(Qt::transparent);
        QPainter p(&cache_);
        painter.paint(p, QSizeF(size_, size_));
        p.end();
        cachedRatio_ = ratio;
        cachedPainter_ = painter;
        ++renders_;
    }
    QPainter p(this);
    p.drawPixmap(QPointF(0, 0), cache_);
}

}  // namespace virel
