#pragma once

#include "virel_design/src/virel_color.h"

#include <QWidget>

namespace virel::design {

// The card a dialog's content sits on: a fill (the surface unless told) inside a 1-px border.
class DialogCard : public QWidget {
    Q_OBJECT
  public:
    explicit DialogCard(QWidget* parent = nullptr, VirelColor fill = VirelColorRole::surface);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    VirelColor fill_;
};

}  // namespace virel::design
