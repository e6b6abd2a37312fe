#pragma once

#include <QAbstractButton>

#include <functional>

namespace virel {

namespace design {
class InkEffect;
}

// A preset choice of the settings page: its title in weight 700 on a 1-px bordered card. Selected, the card is
// filled with the accent at 14 % and border and title are in the accent; otherwise panel fill, border colour and
// text colour. The whole card is the tap target.
class PresetCard : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr double kSelectedFillAlpha = 0.14;

    PresetCard(const QString& title, std::function<void()> onTap, QWidget* parent = nullptr);

    QString title() const { return text(); }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool selected_ = false;
    design::InkEffect* ink_;
};

}  // namespace virel
