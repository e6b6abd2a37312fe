#pragma once

#include "app/application/metrics/host_metrics.h"

#include <QList>
#include <QString>

#include <optional>

namespace virel {

// The seven aggregate CPU counters of /proc/stat: user, nice, system, idle, iowait, irq, softirq.
using CpuCounters = QList<qint64>;

// Reads the probe's output into a sample. Without the start marker "VLM1" there is no sample (and previousCpu
// is left alone); otherwise the CPU share is taken against previousCpu, which then becomes this sample's
// counters when the output had all seven. Lines are read by their prefix; anything else is ignored, and an
// unreadable number counts as 0.
std::optional<HostMetrics> parseHostMetrics(const QString& output, std::optional<CpuCounters>& previousCpu);

// 100 x (1 - idle delta / total delta), 0..100; 0 without two full sets of counters or without progress.
double cpuPercentBetween(const std::optional<CpuCounters>& current, const std::optional<CpuCounters>& previous);

}  // namespace virel
