#pragma once

#include "virel_design/src/virel_color.h"
#include "virel_design/src/virel_icon.h"

#include <QAbstractButton>

namespace virel {

namespace design {
class InkEffect;
}

// A borderless square button with one tinted icon, whose icon, colour and tooltip follow the state it stands
// for (the hidden-file eye, the multi-select toggle); disabled it dims.
class SftpIconButton : public QAbstractButton {
    Q_OBJECT
  public:
    SftpIconButton(design::VirelIcon icon, design::VirelColor color, const QString& tooltip, int size = 32,
                   int iconSize = 18, QWidget* parent = nullptr);

    void setLook(design::VirelIcon icon, design::VirelColor color, const QString& tooltip);
    const design::VirelIcon& buttonIcon() const { return icon_; }
    const design::VirelColor& iconColor() const { return color_; }

    QSize sizeHint() const override { return QSize(size_, size_); }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    design::VirelIcon icon_;
    design::VirelColor color_;
    int size_;
    int iconSize_;
    design::InkEffect* ink_;
};

}  // namespace virel
