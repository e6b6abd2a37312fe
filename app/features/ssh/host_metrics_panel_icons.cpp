/*
 * Strokes the panel's icons from fixed coordinates scaled to the target rectangle, and restores
 * the painter's state afterwards.
 */
#include "app/features/ssh/host_metrics_panel_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace virel {

void paintHostMetricsGlyph(QPainter& painter, HostMetricsGlyph glyph, const QRectF& rect, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 24-unit grid, like the outlined icons.
    painter.translate(rect.topLeft());
    // The pen scales as well: in a 16-px rectangle the factor is 2/3, so the 2.0 stroke comes out
    // about 1.33 px wide.
    painter.scale(rect.width() / 24.0, rect.height() / 24.0);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (glyph) {
        case HostMetricsGlyph::monitorHeart: {
            painter.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
            QPainterPath pulse;
            pulse.moveTo(3, 12);
            pulse.lineTo(8, 12);
            // y grows downwards, so 8 is the peak and 16 the dip around the baseline at 12.
            pulse.lineTo(10, 8);
            pulse.lineTo(13, 16);
            pulse.lineTo(15, 12);
            pulse.lineTo(21, 12);
            painter.drawPath(pulse);
            break;
        }
        case HostMetricsGlyph::refresh: {
            const QRectF circle(5, 5, 14, 14);
            // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: the arc
            // runs from 60° to 360° and leaves the upper right open for the arrow head.
            painter.drawArc(circle, 60 * 16, 300 * 16);
            QPainterPath head;
            head.moveTo(19.5, 4);
            head.lineTo(19.5, 9);
            head.lineTo(14.5, 9);
            painter.drawPath(head);
            break;
        }
        case HostMetricsGlyph::close:
            painter.drawLine(QPointF(6, 6), QPointF(18, 18));
            painter.drawLine(QPointF(18, 6), QPointF(6, 18));
            break;
    }
    painter.restore();
}

}  // namespace virel
