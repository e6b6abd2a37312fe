#pragma once

#include "virel_design/src/controls/grid_painter.h"

#include <QColor>
#include <QPixmap>
#include <QSize>

#include <optional>

class QPainter;

namespace virel {

// The gate's page background: a diagonal gradient from a fixed deep blue through the palette's background to a
// fixed slate (the two fixed colours are the same in every appearance), with the grid over it. The picture is
// kept and drawn again until the size, the pixel ratio or a colour changes, so the entry animation and the
// spinner repaint over it cheaply.
class GateBackdrop {
  public:
    static inline const QColor kTopLeft = QColor(0x07, 0x10, 0x1C);
    static inline const QColor kBottomRight = QColor(0x12, 0x1A, 0x28);

    // Paints the backdrop of a page of the given size and palette colours into the painter's origin.
    void paint(QPainter& painter, const QSize& size, qreal pixelRatio, const QColor& background,
               const design::GridPainter& grid);

    // How often the picture was drawn afresh (for tests of the cache).
    int renderCount() const { return renders_; }

  private:
    QPixmap cache_;
    QSize cachedSize_;
    qreal cachedRatio_ = 0;
    QColor cachedBackground_;
    std::optional<design::GridPainter> cachedGrid_;
    int renders_ = 0;
};

}  // namespace virel
