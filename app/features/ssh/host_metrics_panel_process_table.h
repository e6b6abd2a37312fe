#pragma once

#include "app/application/metrics/host_metrics.h"

#include <QList>
#include <QStringList>
#include <QWidget>

namespace virel {

// The sample's top processes: PID, command, CPU and memory share, one line each, in the sample's order.
class HostMetricsProcessTable : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kPidWidth = 48;
    static constexpr int kShareWidth = 44;

    explicit HostMetricsProcessTable(const QList<ProcessMetrics>& processes, QWidget* parent = nullptr);

    // The texts of each row as shown: pid, command, CPU, MEM.
    const QList<QStringList>& rows() const { return rows_; }

  private:
    QList<QStringList> rows_;
};

}  // namespace virel
