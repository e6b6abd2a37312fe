#pragma once

#include "app/application/metrics/host_metrics_parse.h"
#include "app/application/metrics/host_metrics_source.h"
#include "app/data/adapters/ssh/ssh_client.h"

#include <chrono>
#include <memory>

namespace virel {

// Takes samples of a Linux host's load over an open SSH connection by running the probe script as a command
// (host_metrics_probe.h). One probe at a time: a call while one runs gives no sample at once instead of
// queueing. The collector may go while a probe is in flight; the probe then ends on its own.
class HostMetricsCollector : public HostMetricsSource {
  public:
    // The whole output must arrive within this.
    static constexpr std::chrono::milliseconds kProbeLimit{8000};

    explicit HostMetricsCollector(std::shared_ptr<SshClient> client, std::chrono::milliseconds limit = kProbeLimit);

    QCoro::Task<std::optional<HostMetrics>> collect() override;

    bool isBusy() const { return state_->busy; }
    // The CPU counters of the last sample that had them.
    const std::optional<CpuCounters>& previousCpu() const { return state_->previousCpu; }
    const std::shared_ptr<SshClient>& client() const { return client_; }

  private:
    struct State {
        std::optional<CpuCounters> previousCpu;
        bool busy = false;
    };
    static QCoro::Task<std::optional<HostMetrics>> probe(std::shared_ptr<SshClient> client,
                                                         std::shared_ptr<State> state, std::chrono::milliseconds limit);

    std::shared_ptr<SshClient> client_;
    std::chrono::milliseconds limit_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace virel
