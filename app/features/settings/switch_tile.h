#pragma once

#include "virel_design/src/virel_color.h"

#include <QAbstractButton>

#include <functional>

namespace virel {

namespace design {
class InkEffect;
}

// One switch row of the settings page: the label filling the row and a switch at its right whose thumb is in
// the given colour while on. The whole row is the tap target; a tap or Space flips it and calls onChanged with
// the new value. setChecked shows a stored value without calling it.
class SwitchTile : public QAbstractButton {
    Q_OBJECT
  public:
    SwitchTile(const QString& label, design::VirelColor thumb, std::function<void(bool on)> onChanged,
               QWidget* parent = nullptr);

    QString label() const { return text(); }
    const design::VirelColor& thumbColor() const { return thumb_; }
    // The centre of the switch, in the row's coordinates.
    QPoint switchCentre() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    design::VirelColor thumb_;
    design::InkEffect* ink_;
};

}  // namespace virel
