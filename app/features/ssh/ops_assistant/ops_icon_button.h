#pragma once

#include "virel_design/src/virel_color.h"
#include "virel_design/src/virel_icon.h"

#include <QAbstractButton>

namespace virel {

namespace design {
class InkEffect;
}

// A borderless square button of at least 32 x 32 with one icon of 15 in a palette colour; its tooltip names
// what it does.
class OpsIconButton : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr int kSize = 32;
    static constexpr int kIconSize = 15;

    OpsIconButton(design::VirelIcon icon, design::VirelColor color, const QString& tooltip, QWidget* parent = nullptr);

    const design::VirelIcon& buttonIcon() const { return icon_; }
    const design::VirelColor& iconColor() const { return color_; }

    QSize sizeHint() const override { return QSize(kSize, kSize); }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    design::VirelIcon icon_;
    design::VirelColor color_;
    design::InkEffect* ink_;
};

}  // namespace virel
