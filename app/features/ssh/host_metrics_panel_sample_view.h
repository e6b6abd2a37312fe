#pragma once

#include "app/application/metrics/host_metrics.h"

#include <QScrollArea>

#include <optional>

namespace virel {

class HostMetricsRing;
class HostMetricsDiskBar;
class HostMetricsProcessTable;

// The body of the panel while it has a sample: the CPU, memory and swap rings, load and uptime, the amounts,
// the filesystems, the top processes and the sample's time, in one list that always scrolls.
class HostMetricsSampleView : public QScrollArea {
    Q_OBJECT
  public:
    // Bodies narrower than this get the small rings.
    static constexpr int kLargeRingsWidth = 280;

    explicit HostMetricsSampleView(QWidget* parent = nullptr);

    void setSample(const std::optional<HostMetrics>& sample);

    HostMetricsRing* cpuRing() const { return cpu_; }
    HostMetricsRing* memoryRing() const { return memory_; }
    HostMetricsRing* swapRing() const { return swap_; }
    // The texts of the details below the rings, top to bottom, as shown (for tests and accessibility).
    QStringList detailTexts() const;
    QList<HostMetricsDiskBar*> diskBars() const;
    HostMetricsProcessTable* processTable() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void applyRingSize();

    HostMetricsRing* cpu_;
    HostMetricsRing* memory_;
    HostMetricsRing* swap_;
    QWidget* details_ = nullptr;
};

}  // namespace virel
