#pragma once

#include <QWidget>

class QVariantAnimation;

namespace virel {

// The download's linear bar: the fraction filled in the accent colour over a track in the border colour, or,
// while nothing is known yet (fraction 0), a segment that sweeps across.
class UpdateProgressBar : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeight = 4;

    explicit UpdateProgressBar(QWidget* parent = nullptr);

    void setFraction(double fraction);
    double fraction() const { return fraction_; }
    bool isIndeterminate() const { return fraction_ <= 0; }

    QSize sizeHint() const override { return {200, kHeight}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double fraction_ = 0;
    QVariantAnimation* sweep_;
};

}  // namespace virel
