#pragma once

#include <QWidget>

class QGridLayout;

namespace virel {

// The lines of the structure and properties tabs: a grid whose rows from firstRuledRow on each have a line in
// the border colour below them.
class RuledGrid : public QWidget {
    Q_OBJECT
  public:
    explicit RuledGrid(int firstRuledRow, QWidget* parent = nullptr);

    QGridLayout* grid() const { return grid_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QGridLayout* grid_;
    int firstRuled_;
};

}  // namespace virel
