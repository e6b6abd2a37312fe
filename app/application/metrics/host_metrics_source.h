#pragma once

#include "app/application/metrics/host_metrics.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace virel {

// Where the host-metrics panel gets its samples from: the collector over the session's connection, or a
// stand-in that a test drives.
class HostMetricsSource {
  public:
    virtual ~HostMetricsSource() = default;
    // One sample; none while a sample is still being taken or when the output held none. Fails with the
    // probe's error.
    virtual QCoro::Task<std::optional<HostMetrics>> collect() = 0;
};

}  // namespace virel
