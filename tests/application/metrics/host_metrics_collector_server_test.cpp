// The collector against the test sshd, which runs on this machine: its figures are this machine's.

#include "app/application/metrics/host_metrics_collector.h"
#include "tests/data/adapters/ssh/support/ssh_test_env.h"
#include "tests/support/coro.h"

#include <QFile>

namespace virel::test {
namespace {

// Returns the first number after the prefix on the first line that starts with it, or -1 when the
// file cannot be opened or no line matches. "MemTotal:  8148532 kB" is cut to "8148532 kB" and
// gives 8148532. An empty prefix matches the first line, which for /proc/uptime yields the uptime.
double localFigure(const QString& file, const QByteArray& prefix) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(prefix)) return line.mid(prefix.size()).simplified().split(' ').value(0).toDouble();
    }
    return -1;
}

class HostMetricsCollectorTest : public SshAdapterTest {};

TEST_F(HostMetricsCollectorTest, SamplesOfThisMachine) {
    SshConnectionResult r = connectKeyUser();
    HostMetricsCollector collector(r.client);
    const std::optional<HostMetrics> first = await(collector.collect());
    ASSERT_TRUE(first);
    EXPECT_FALSE(collector.isBusy());
    // One reading of the counters has no earlier one to be compared with, so the share is 0.
    EXPECT_EQ(first->cpuPercent, 0);
    EXPECT_EQ(static_cast<double>(first->memTotalKb),
              localFigure(QStringLiteral("/proc/meminfo"), QByteArrayLiteral("MemTotal:")));
    // The file is read after the probe ran, hence the tolerance of two seconds.
    EXPECT_NEAR(first->uptimeSeconds, localFigure(QStringLiteral("/proc/uptime"), QByteArray()), 2.0);
    EXPECT_GT(first->memAvailableKb, 0);
    EXPECT_GE(first->processes.size(), 1);
    EXPECT_LE(first->processes.size(), 10);
    EXPECT_LE(first->disks.size(), 8);
    for (const DiskMetrics& d : first->disks) {
        EXPECT_GT(d.totalBytes, 0) << d.mount.toStdString();
        EXPECT_LE(d.usedBytes, d.totalBytes) << d.mount.toStdString();
    }
    // The first sample must leave its counters behind, since the second one is measured against
    // them.
    ASSERT_TRUE(collector.previousCpu());

    const std::optional<HostMetrics> second = await(collector.collect());
    ASSERT_TRUE(second);
    EXPECT_GE(second->cpuPercent, 0);
    EXPECT_LE(second->cpuPercent, 100);
    r.client->close();
}

TEST_F(HostMetricsCollectorTest, OneProbeAtATime) {
    SshConnectionResult r = connectKeyUser();
    HostMetricsCollector collector(r.client);
    QCoro::Task<std::optional<HostMetrics>> running = collector.collect();
    // The probe is started but not awaited: the collector has to be busy as soon as the call
    // returns, or the next call would start a second probe.
    EXPECT_TRUE(collector.isBusy());
    QCoro::Task<std::optional<HostMetrics>> refused = collector.collect();
    // Answered at once, without a probe of its own.
    ASSERT_TRUE(refused.isReady());
    EXPECT_FALSE(await(std::move(refused)));
    // The refused call must not disturb the running one, which still delivers its sample.
    EXPECT_TRUE(await(std::move(running)));
    EXPECT_FALSE(collector.isBusy());
    r.client->close();
}

TEST_F(HostMetricsCollectorTest, FailuresClearBusy) {
    SshConnectionResult r = connectKeyUser();
    HostMetricsCollector collector(r.client);
    // Closing the client beforehand makes every probe below fail.
    r.client->close();
    EXPECT_THROW(await(collector.collect()), std::exception);
    EXPECT_FALSE(collector.isBusy());
    // A collector still marked busy would answer with an empty result; throwing again shows that
    // the second call did try a probe.
    EXPECT_THROW(await(collector.collect()), std::exception);
}

}  // namespace
}  // namespace virel::test
