#pragma once

#include <QColor>
#include <QSizeF>

class QPainter;

namespace virel {

// The faint grid behind the terminal: 1-px lines every 28 px in the line colour at 18 % opacity, vertical ones
// at x = 0, 28, 56, ... below the width from top to bottom, horizontal ones likewise across the full width.
class TerminalGridPainter {
  public:
    static constexpr int kStep = 28;
    static constexpr double kLineAlpha = 0.18;

    explicit TerminalGridPainter(QColor lineColor) : lineColor_(lineColor) {}

    void paint(QPainter& painter, const QSizeF& size) const;

    // A new painter has to repaint only when its colour differs from the previous painter's.
    bool shouldRepaint(const TerminalGridPainter& previous) const { return lineColor_ != previous.lineColor_; }

    const QColor& lineColor() const { return lineColor_; }

  private:
    QColor lineColor_;
};

}  // namespace virel
