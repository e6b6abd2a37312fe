#pragma once

#include <QColor>
#include <QSizeF>

class QPainter;

namespace virel {

// The gate's background grid: 1-px lines every 48 px in the line colour at 35 % opacity, under a horizontal band
// that brightens the middle in the band colour and fades out to both sides.
class GridPainter {
  public:
    static constexpr int kStep = 48;
    static constexpr double kLineAlpha = 0.35;
    static constexpr double kBandAlpha = 0.18;

    GridPainter(QColor lineColor, QColor bandColor) : lineColor_(lineColor), bandColor_(bandColor) {}

    void paint(QPainter& painter, const QSizeF& size) const;

    // A new painter has to repaint only when one of its colours differs from the previous painter's.
    bool shouldRepaint(const GridPainter& previous) const {
        return lineColor_ != previous.lineColor_ || bandColor_ != previous.bandColor_;
    }

    const QColor& lineColor() const { return lineColor_; }
    const QColor& bandColor() const { return bandColor_; }

  private:
    QColor lineColor_;
    QColor bandColor_;
};

}  // namespace virel
