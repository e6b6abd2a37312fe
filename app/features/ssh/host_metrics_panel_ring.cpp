/*
 * Paints a gauge from state held in the widget: setDiameter and setValue store what changed and
 * ask for a repaint, and paintEvent draws everything anew from those members. A new diameter also
 * goes to the layout, since sizeHint depends on it. Calls that change nothing return early, so
 * equal samples in a row cost no painting.
 */
#include "app/features/ssh/host_metrics_panel_ring.h"

#include "virel_design/src/virel_fonts.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace virel {

namespace {
constexpr double kStroke = 5;
constexpr int kLabelGap = 4;

QFont ringLabelFont() { return design::interfaceFont(11); }
}  // namespace

HostMetricsRing::HostMetricsRing(const QString& label, QWidget* parent) : QWidget(parent), label_(label) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HostMetricsRing::setDiameter(int diameter) {
    if (diameter_ == diameter) return;
    diameter_ = diameter;
    updateGeometry();
    update();
}

void HostMetricsRing::setValue(double value, const QString& centreText, design::VirelColorRole color) {
    // Clamping alone does not catch NaN, and a NaN in value_ would never equal itself and so
    // defeat the early return below. NaN and infinities become 0, while 1.2 becomes a full ring.
    const double clamped = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    if (clamped == value_ && centreText == centreText_ && color == color_) return;
    value_ = clamped;
    centreText_ = centreText;
    color_ = color;
    update();
}

QSize HostMetricsRing::sizeHint() const {
    return QSize(diameter_, diameter_ + kLabelGap + QFontMetrics(ringLabelFont()).height());
}

void HostMetricsRing::paintEvent(QPaintEvent*) {
    ++repaints_;
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square((width() - diameter_) / 2.0, 0, diameter_, diameter_);
    // The stroke is centred on the circle, so half of it lies outside: at 68 the radius is 30 and
    // the stroke reaches 32.5, within the 34 available.
    const double radius = diameter_ / 2.0 - 4;
    const QRectF circle(square.center().x() - radius, square.center().y() - radius, 2 * radius, 2 * radius);
    p.setPen(QPen(palette.border(), kStroke));
    p.drawEllipse(circle);
    // At 0 the arc is skipped, because its round cap could still leave a dot. The span is negative
    // to run clockwise: 0.25 gives -1440, a quarter turn from 12 to 3 o'clock.
    if (value_ > 0) {
        p.setPen(QPen(palette.color(color_), kStroke, Qt::SolidLine, Qt::RoundCap));
        // Qt's angles run counter-clockwise from 3 o'clock, in sixteenths of a degree.
        p.drawArc(circle, 90 * 16, -static_cast<int>(std::lround(value_ * 360 * 16)));
    }
    QFont centreFont = design::monoFont(diameter_ >= 64 ? 13 : 11, 700);
    p.setFont(centreFont);
    p.setPen(palette.text());
    const QRectF inner = circle.adjusted(kStroke, 0, -kStroke, 0);
    const QString shown = QFontMetrics(centreFont).elidedText(centreText_, Qt::ElideRight, int(inner.width()));
    p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, shown);
    p.setFont(ringLabelFont());
    p.setPen(palette.textSecondary());
    p.drawText(QRectF(0, diameter_ + kLabelGap, width(), height() - diameter_ - kLabelGap),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, label_);
}

}  // namespace virel
