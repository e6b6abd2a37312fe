#pragma once

#include "virel_design/src/virel_color.h"
#include "virel_design/src/virel_icon.h"

#include <QAbstractButton>

#include <functional>

namespace virel {

namespace design {
class InkEffect;
}

// The database screen's borderless icon buttons (refresh, stop, close): one tinted icon in a square of
// iconSize + 12, dimmed while disabled; the tooltip names the action.
class DbIconButton : public QAbstractButton {
    Q_OBJECT
  public:
    DbIconButton(design::VirelIcon icon, int iconSize, design::VirelColor color, const QString& tooltip,
                 std::function<void()> onPressed, QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(iconSize_ + 12, iconSize_ + 12); }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    design::VirelIcon icon_;
    int iconSize_;
    design::VirelColor color_;
    design::InkEffect* ink_;
};

}  // namespace virel
