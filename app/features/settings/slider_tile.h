#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace virel {

namespace design {
class VirelLabel;
}

class SettingSlider;

// One slider row of the settings page: the label filling the row and the value label at its right in the accent
// colour, the subtitle below them when given (11 px, muted), then the slider over min..max in divisions equal
// steps. While the handle is dragged the value label also shows above it. A step the user makes calls onChanged
// with the step's value; setValue shows a stored value without calling it.
class SliderTile : public QWidget {
    Q_OBJECT
  public:
    using ValueLabel = std::function<QString(double value)>;

    SliderTile(const QString& label, const QString& subtitle, double min, double max, int divisions,
               ValueLabel valueLabel, std::function<void(double value)> onChanged, QWidget* parent = nullptr);

    // Shows value: the handle on the nearest step (at an end for a value outside min..max) and the value label of
    // the value itself, which may lie between the steps.
    void setValue(double value);
    double value() const { return value_; }
    // The value of step index.
    double stepValue(int index) const;

    SettingSlider* slider() const { return slider_; }
    design::VirelLabel* labelWidget() const { return label_; }
    design::VirelLabel* valueLabel() const { return valueLabel_; }
    // The subtitle, or nullptr when the row has none.
    design::VirelLabel* subtitleWidget() const { return subtitle_; }
    // The value label above the handle, shown while it is dragged.
    QWidget* dragLabel() const { return bubble_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void showLabel(const QString& text);
    void placeBubble();

    double min_;
    double max_;
    int divisions_;
    ValueLabel valueText_;
    std::function<void(double)> onChanged_;
    double value_;
    design::VirelLabel* label_;
    design::VirelLabel* valueLabel_;
    design::VirelLabel* subtitle_ = nullptr;
    SettingSlider* slider_;
    QWidget* bubble_;
};

}  // namespace virel
