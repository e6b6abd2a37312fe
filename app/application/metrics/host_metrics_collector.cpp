/*
 * Runs one metrics probe at a time over SSH and keeps the CPU counters that the next sample is
 * measured against. The busy flag and the counters live in a shared state that the running probe
 * co-owns, so the probe never touches the collector itself.
 */
#include "app/application/metrics/host_metrics_collector.h"

#include "app/application/metrics/host_metrics_probe.h"
#include "app/data/adapters/ssh/ssh_exec.h"

namespace virel {

HostMetricsCollector::HostMetricsCollector(std::shared_ptr<SshClient> client, std::chrono::milliseconds limit)
    : client_(std::move(client)), limit_(limit) {}

QCoro::Task<std::optional<HostMetrics>> HostMetricsCollector::collect() {
    // Decided before the first wait, so that a second call in the same turn already sees the first.
    if (state_->busy) return []() -> QCoro::Task<std::optional<HostMetrics>> { co_return std::nullopt; }();
    state_->busy = true;
    // The probe is static and gets copies of the pointers, so it stays valid when the collector is
    // destroyed while it waits.
    return probe(client_, state_, limit_);
}

QCoro::Task<std::optional<HostMetrics>> HostMetricsCollector::probe(std::shared_ptr<SshClient> client,
                                                                    std::shared_ptr<State> state,
                                                                    std::chrono::milliseconds limit) {
    // The destructor clears the flag on a thrown error too; otherwise one failed probe would block
    // later samples.
    struct ClearBusy {
        State& state;
        ~ClearBusy() { state.busy = false; }
    } clearBusy{*state};
    QCoro::Task<QByteArray> running = sshExec(std::move(client), hostMetricsCommand(), limit);
    const QByteArray output = co_await std::move(running);
    co_return parseHostMetrics(QString::fromUtf8(output), state->previousCpu);
}

}  // namespace virel
