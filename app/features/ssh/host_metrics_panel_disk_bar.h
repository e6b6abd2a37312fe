#pragma once

#include "app/application/metrics/host_metrics.h"
#include "virel_design/src/virel_palette.h"

#include <QWidget>

namespace virel {

namespace design {
class VirelLabel;
}

// One filesystem of a sample: its mount point and used share, a thin bar filled to that share, and the amounts
// under it. The bar turns amber from 75 % and danger from 90 %.
class HostMetricsDiskBar : public QWidget {
    Q_OBJECT
  public:
    explicit HostMetricsDiskBar(const DiskMetrics& disk, QWidget* parent = nullptr);

    design::VirelColorRole barColorRole() const { return color_; }
    QString mountText() const;
    QString percentageText() const;
    QString amountsText() const;

  private:
    design::VirelColorRole color_;
    design::VirelLabel* mount_;
    design::VirelLabel* percent_;
    design::VirelLabel* amounts_;
};

}  // namespace virel
