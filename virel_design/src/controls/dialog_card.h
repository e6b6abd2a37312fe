#pragma once

#include "virel_design/src/virel_color.h"

#include <QWidget>

namespace virel::design {

// The card a dialog's content sits on, or a boxed part of a page: a fill (the surface unless told) inside a 1-px
// border (the border colour unless told).
class DialogCard : public QWidget {
    Q_OBJECT
  public:
    explicit DialogCard(QWidget* parent = nullptr, VirelColor fill = VirelColorRole::surface,
                        VirelColor border = VirelColorRole::border);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    VirelColor fill_;
    VirelColor border_;
};

}  // namespace virel::design
