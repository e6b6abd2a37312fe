#pragma once

#include <QHeaderView>

namespace virel {

// The result grid's header, 30 high on the panel colour: "#" (muted, 11, bold, centred) over the row numbers,
// then each column's name in "Consolas" 11 bold on one line with an ellipsis, amber with "PK · " in front for a
// primary-key column and in the accent otherwise. Its sections are fixed; it scrolls sideways with the cells.
class ResultGridHeader : public QHeaderView {
    Q_OBJECT
  public:
    explicit ResultGridHeader(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace virel
