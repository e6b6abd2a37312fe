#pragma once

#include "virel_design/src/virel_color.h"
#include "virel_design/src/virel_icon.h"

#include <QAbstractButton>

#include <functional>

namespace virel {

namespace design {
class InkEffect;
}

// The shell's borderless icon buttons (header actions, a tab's close): one tinted icon centred in a square of
// at least 40 x 40, so that the target stays easy to hit; the tooltip names the action.
class ShellIconButton : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr int kMinSize = 40;

    ShellIconButton(design::VirelIcon icon, int iconSize, design::VirelColor color, const QString& tooltip,
                    std::function<void()> onPressed, QWidget* parent = nullptr);

    const design::VirelIcon& buttonIcon() const { return icon_; }
    int iconSize() const { return iconSize_; }

    QSize sizeHint() const override { return QSize(kMinSize, kMinSize); }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

  private:
    design::VirelIcon icon_;
    int iconSize_;
    design::VirelColor color_;
    design::InkEffect* ink_;
    // The focus ring marks focus reached from the keyboard, not the focus a window hands its first control.
    bool keyboardFocus_ = false;
};

}  // namespace virel
