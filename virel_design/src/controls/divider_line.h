#pragma once

#include <QWidget>

namespace virel::design {

// A 1-px line across its row in the border colour, at an opacity below 1 where it only parts two rows.
class DividerLine : public QWidget {
    Q_OBJECT
  public:
    explicit DividerLine(QWidget* parent = nullptr, double opacity = 1.0);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double opacity_;
};

}  // namespace virel::design
