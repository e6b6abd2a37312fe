#pragma once

#include "virel_design/src/controls/grid_painter.h"

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <optional>

namespace virel {

// The terminal area's ground: the palette's background with the grid over it. The terminal view sits on top
// with a transparent background, so every repaint of the view repaints the backdrop under it: the picture is
// kept and only copied until the size, the pixel ratio or a colour changes.
class TerminalBackdrop : public QWidget {
    Q_OBJECT
  public:
    explicit TerminalBackdrop(QWidget* parent = nullptr);

    // The faint grid for the palette the backdrop is shown in: lines every 28 px in the border colour at 18 %.
    design::GridPainter currentPainter() const;
    // How often the picture was drawn afresh (for tests of the cache).
    int renderCount() const { return renders_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap cache_;
    qreal cachedRatio_ = 0;
    QColor cachedBackground_;
    std::optional<design::GridPainter> cachedGrid_;
    int renders_ = 0;
};

}  // namespace virel
