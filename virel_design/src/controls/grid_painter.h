#pragma once

#include <QColor>
#include <QSizeF>

#include <optional>

class QPainter;

namespace virel::design {

// A backdrop's grid: 1-px lines every step px in the line colour at the given opacity, vertical ones at x = 0,
// step, 2 step, ... from top to bottom, horizontal ones likewise across the full width; with a band colour,
// under a horizontal band that brightens the middle in it and fades out to both sides.
class GridPainter {
  public:
    static constexpr double kBandAlpha = 0.18;

    GridPainter(QColor lineColor, int step, double lineAlpha, std::optional<QColor> bandColor = std::nullopt)
        : lineColor_(lineColor), step_(step), lineAlpha_(lineAlpha), bandColor_(bandColor) {}

    void paint(QPainter& painter, const QSizeF& size) const;

    // A new painter has to repaint only when it differs from the previous painter.
    bool shouldRepaint(const GridPainter& previous) const { return !(*this == previous); }
    bool operator==(const GridPainter& other) const = default;

    const QColor& lineColor() const { return lineColor_; }
    const std::optional<QColor>& bandColor() const { return bandColor_; }

  private:
    QColor lineColor_;
    int step_;
    double lineAlpha_;
    std::optional<QColor> bandColor_;
};

}  // namespace virel::design
