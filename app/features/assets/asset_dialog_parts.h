#pragma once

#include <QAbstractButton>
#include <QWidget>

class QDialog;

namespace virel {

namespace design {
class InkEffect;
}

// The pieces the assets screen's own questions (host-key trust, delete) are made of: a card on the panel colour
// with a 1-px border, centred over a scrim that covers the window.
class AssetDialogCard : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// A dialog answer: a text button in the accent, or one filled in the danger colour (the border colour while
// disabled).
class AssetDialogButton : public QAbstractButton {
  public:
    enum class Style { text, danger };
    AssetDialogButton(const QString& label, Style style, QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The fill in the current palette (transparent for a text button).
    QColor fillColor() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Style style_;
    design::InkEffect* ink_;
};

// Puts the dialog over its parent's whole window and the card in its middle, 280..440 wide.
void coverParentWindow(QDialog* dialog, QWidget* card);
void paintScrim(QWidget* dialog);

}  // namespace virel
