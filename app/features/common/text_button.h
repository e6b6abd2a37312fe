#pragma once

#include "virel_design/src/virel_color.h"

#include <QAbstractButton>

namespace virel {

namespace design {
class InkEffect;
}

// A dialog's flat text button: its label in a palette colour (the accent unless told otherwise), a ripple on
// press, dimmed while disabled.
class TextButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit TextButton(const QString& label, QWidget* parent = nullptr,
                        design::VirelColor color = design::VirelColorRole::accent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    design::VirelColor color_;
    design::InkEffect* ink_;
};

}  // namespace virel
