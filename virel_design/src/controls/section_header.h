#pragma once

#include "virel_design/src/virel_color.h"

#include <QWidget>

namespace virel::design {

// A list section's caption: a 3 x 14 bar and the title in upper case in the section's colour, then the count.
class SectionHeader : public QWidget {
    Q_OBJECT
  public:
    SectionHeader(const QString& title, int count, VirelColor color, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setCount(int count);
    int count() const { return count_; }
    void setColor(VirelColor color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString title_;
    int count_;
    VirelColor color_;
};

}  // namespace virel::design
