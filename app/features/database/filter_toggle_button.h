#pragma once

#include <QAbstractButton>

#include <functional>

namespace virel {

namespace design {
class InkEffect;
}

// The data tab's "筛选" button: a funnel of 18, in the accent while the panel is open or a filter is active,
// with a badge of the number of active filters when there is one.
class FilterToggleButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit FilterToggleButton(std::function<void()> onPressed, QWidget* parent = nullptr);

    void present(bool accent, int badge);
    bool isAccent() const { return accent_; }
    int badge() const { return badge_; }

    QSize sizeHint() const override { return QSize(34, 32); }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool accent_ = false;
    int badge_ = 0;
    design::InkEffect* ink_;
};

}  // namespace virel
