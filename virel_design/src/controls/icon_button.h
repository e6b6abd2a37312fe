#pragma once

#include "virel_design/src/virel_color.h"
#include "virel_design/src/virel_icon.h"

#include <QAbstractButton>

#include <functional>
#include <optional>

namespace virel::design {

class InkEffect;

// The outline that an IconButton's hover and ripple fill and its focus ring follow.
enum class IconButtonShape { rect, circle };

// When an IconButton draws its focus ring: never, for focus reached by Tab only (not the focus a window hands
// its first control), or whenever it has the focus.
enum class IconButtonFocusRing { none, keyboard, any };

// Everything a screen tells an IconButton about its looks. The defaults are a plain square of 32 with an icon
// of 18, which keeps its colour while disabled.
struct IconButtonLook {
    int size = 32;
    int iconSize = 18;
    IconButtonShape shape = IconButtonShape::rect;
    // How far the outline lies inside the button's edge, and the corner radius of a rect outline.
    double inset = 0;
    double radius = 0;
    IconButtonFocusRing focusRing = IconButtonFocusRing::none;
    // Disabled, the icon takes this colour instead of its own, then this opacity (1 leaves it as it is).
    std::optional<VirelColor> disabledColor;
    double disabledAlpha = 1.0;
};

// The kit's borderless icon button: one tinted icon centred in a fixed square, a hover highlight and a press
// ripple in the icon's colour clipped to the outline; the tooltip, also its accessible name, names the action.
// Its icon, colour and tooltip may follow the state it stands for (an eye that shows or hides).
class IconButton : public QAbstractButton {
    Q_OBJECT
  public:
    IconButton(VirelIcon icon, VirelColor color, const QString& tooltip, IconButtonLook look = {},
               std::function<void()> onPressed = {}, QWidget* parent = nullptr);

    // A new icon, colour and tooltip, as the state the button stands for changes.
    void setFace(VirelIcon icon, VirelColor color, const QString& tooltip);
    const VirelIcon& buttonIcon() const { return icon_; }
    const VirelColor& iconColor() const { return color_; }
    // The icon's side (QAbstractButton's own iconSize, unused here, is hidden on purpose).
    int iconSize() const { return look_.iconSize; }
    const IconButtonLook& look() const { return look_; }
    // The icon's colour on screen in the current palette and state.
    QColor paintedColor() const;
    bool showsFocusRing() const;

    QSize sizeHint() const override { return QSize(look_.size, look_.size); }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

  private:
    VirelIcon icon_;
    VirelColor color_;
    IconButtonLook look_;
    InkEffect* ink_;
    bool keyboardFocus_ = false;
};

}  // namespace virel::design
