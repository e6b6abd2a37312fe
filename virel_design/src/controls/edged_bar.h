#pragma once

#include "virel_design/src/virel_color.h"

#include <QWidget>

namespace virel::design {

// The edge of an EdgedBar that its line runs along.
enum class BarEdge { top, bottom };

// A bar in one fill with a 1-px line in the border colour along its top or bottom edge, where it meets the
// content it heads or closes.
class EdgedBar : public QWidget {
    Q_OBJECT
  public:
    EdgedBar(VirelColor fill, BarEdge edge, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    VirelColor fill_;
    BarEdge edge_;
};

}  // namespace virel::design
