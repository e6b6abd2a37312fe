#pragma once

#include "virel_design/src/virel_color.h"

#include <QAbstractButton>

namespace virel {

namespace design {
class InkEffect;
}

// How a TextButton shows its colour: on its label, or as the fill under a label in the accent's foreground
// (a dialog's weighty answer, such as a delete).
enum class TextButtonStyle { text, filled };

// A dialog's flat text button: its label in a palette colour (the accent unless told otherwise), a ripple on
// press, dimmed while disabled. Filled, the colour is the button's fill, and a disabled one is filled in the
// border colour with a muted label, so that it never looks like the choice it stands for.
class TextButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit TextButton(const QString& label, QWidget* parent = nullptr,
                        design::VirelColor color = design::VirelColorRole::accent,
                        TextButtonStyle style = TextButtonStyle::text);

    // The fill in the current palette and state (transparent for a text button).
    QColor fillColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    design::VirelColor color_;
    TextButtonStyle style_;
    design::InkEffect* ink_;
};

}  // namespace virel
