#pragma once

#include "virel_design/src/virel_color.h"

#include <QWidget>

class QVariantAnimation;

namespace virel::design {

// An indeterminate circular progress indicator: an arc that grows, shrinks and turns. It animates only while
// shown.
class BusySpinner : public QWidget {
    Q_OBJECT
  public:
    explicit BusySpinner(int diameter = 18, double strokeWidth = 2.0, VirelColor color = VirelColorRole::accent,
                         QWidget* parent = nullptr);

    void setColor(VirelColor color);
    bool isSpinning() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    double strokeWidth_;
    VirelColor color_;
    QVariantAnimation* animation_;
};

}  // namespace virel::design
