#pragma once

#include "virel_design/src/virel_palette.h"

#include <QString>
#include <QWidget>

namespace virel {

// One gauge of the panel: a ring filled clockwise from 12 o'clock to its value (0..1), the figure in its centre
// and its label below.
class HostMetricsRing : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kLargeDiameter = 68;
    static constexpr int kSmallDiameter = 58;

    explicit HostMetricsRing(const QString& label, QWidget* parent = nullptr);

    void setDiameter(int diameter);
    // Repaints only when something it draws changed.
    void setValue(double value, const QString& centreText, design::VirelColorRole color);

    int diameter() const { return diameter_; }
    double value() const { return value_; }
    const QString& centreText() const { return centreText_; }
    design::VirelColorRole colorRole() const { return color_; }
    const QString& label() const { return label_; }
    int repaints() const { return repaints_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString label_;
    int diameter_ = kLargeDiameter;
    double value_ = 0;
    QString centreText_;
    design::VirelColorRole color_ = design::VirelColorRole::success;
    int repaints_ = 0;
};

}  // namespace virel
