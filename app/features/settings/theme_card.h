#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

namespace virel {

namespace design {
class InkEffect;
}

// An appearance choice of the settings page: a swatch 28 px high in the appearance's colour (1-px border in the
// border colour) above the label in weight 700 and the text colour. Selected, the card is filled with the accent
// at 12 % inside an accent border; otherwise panel fill and border-colour border. The whole card is the tap
// target.
class ThemeCard : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr double kSelectedFillAlpha = 0.12;
    static constexpr int kSwatchHeight = 28;

    ThemeCard(const QString& label, const QColor& swatch, std::function<void()> onTap, QWidget* parent = nullptr);

    QString label() const { return text(); }
    QColor swatch() const { return swatch_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor swatch_;
    bool selected_ = false;
    design::InkEffect* ink_;
};

}  // namespace virel
