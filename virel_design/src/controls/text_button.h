#pragma once

#include "virel_design/src/virel_color.h"
#include "virel_design/src/virel_icon.h"

#include <QAbstractButton>

#include <optional>

namespace virel::design {

class BusySpinner;
class InkEffect;

// How a TextButton shows its colour: on its label, or as the fill under a label in the accent's foreground
// (a dialog's weighty answer, such as a delete).
enum class TextButtonStyle { text, filled };

// Everything a TextButton may be told beyond its label. The defaults are a dialog's plain text button.
struct TextButtonLook {
    TextButtonStyle style = TextButtonStyle::text;
    VirelColor color = VirelColorRole::accent;
    // The label's colour on a filled button (the accent's foreground unless told).
    std::optional<VirelColor> label;
    // Drawn before the label, which then sits at the left; a busy button shows its spinner in its place.
    VirelIcon icon;
    int height = 34;
    int padding = 12;
    int minWidth = 48;

    // The answers on a dialog card: a little taller and wider than a text button.
    static TextButtonLook answer(TextButtonStyle style, VirelColor color = VirelColorRole::accent) {
        TextButtonLook look;
        look.style = style;
        look.color = std::move(color);
        look.height = 36;
        look.padding = 16;
        look.minWidth = 64;
        return look;
    }
};

// The kit's flat text button: its label in a colour (the accent unless told otherwise), a ripple on press,
// dimmed while disabled. Filled, the colour is the button's fill, and a disabled one is filled in the border
// colour with a muted label, so that it never looks like the choice it stands for; a busy one (its work runs)
// keeps its label, dims its fill and turns a spinner where its icon was.
class TextButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit TextButton(const QString& label, QWidget* parent = nullptr, VirelColor color = VirelColorRole::accent,
                        TextButtonStyle style = TextButtonStyle::text);
    TextButton(const QString& label, TextButtonLook look, QWidget* parent = nullptr);

    // The fill in the current palette and state (transparent for a text button).
    QColor fillColor() const;
    const VirelIcon& icon() const { return look_.icon; }

    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    // The spinner a busy button shows, made on first use.
    BusySpinner* spinner();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QColor labelColor() const;

    TextButtonLook look_;
    InkEffect* ink_;
    BusySpinner* spinner_ = nullptr;
    bool busy_ = false;
};

}  // namespace virel::design
