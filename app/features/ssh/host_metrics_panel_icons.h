#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace virel {

// The panel's three glyphs, drawn as strokes in the given colour into a square rect (at 16 they read like the
// outlined icon set of the kit).
enum class HostMetricsGlyph { monitorHeart, refresh, close };

void paintHostMetricsGlyph(QPainter& painter, HostMetricsGlyph glyph, const QRectF& rect, const QColor& color);

}  // namespace virel
