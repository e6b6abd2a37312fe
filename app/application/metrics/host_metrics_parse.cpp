/*
 * Turns the probe's line-based text into a sample. Each line is recognised by its prefix, split
 * into words and stored, and unreadable numbers become 0 so that one bad field does not lose the
 * rest. CPU counters are gathered during the loop and compared with the previous set only after
 * it. The caller owns that previous set and must pass the same one each time for the percentage to
 * have a baseline.
 */
#include "app/application/metrics/host_metrics_parse.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace virel {
namespace {

constexpr int kCpuCounters = 7;
// Zero-based position of idle in the counters. The iowait value after it enters only the total, so
// it counts as busy time.
constexpr int kIdleCounter = 3;
// What the script prints at most; a host that prints more (it is the server's text) adds nothing to the panel.
constexpr qsizetype kMaxDisks = 8;
constexpr qsizetype kMaxProcesses = 10;

qint64 integerOrZero(const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : 0;
}

// NaN and infinities count as unreadable: no reading of the probe has them.
double decimalOrZero(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

// Collapsing runs of whitespace first also drops a trailing carriage return, so field positions
// hold whatever padding the server prints.
QStringList words(QStringView rest) { return rest.toString().simplified().split(u' ', Qt::SkipEmptyParts); }

// Expects the name without its colon, as the script strips it. Other names are ignored, and a
// repeated name overwrites the earlier value.
void readMem(const QStringList& parts, HostMetrics& m) {
    if (parts.size() < 2) return;
    const QString& name = parts[0];
    const qint64 value = integerOrZero(parts[1]);
    if (name == QLatin1String("MemTotal")) m.memTotalKb = value;
    if (name == QLatin1String("MemAvailable")) m.memAvailableKb = value;
    if (name == QLatin1String("MemFree")) m.memFreeKb = value;
    if (name == QLatin1String("SwapTotal")) m.swapTotalKb = value;
    if (name == QLatin1String("SwapFree")) m.swapFreeKb = value;
}

QString joinedFrom(const QStringList& parts, int first) { return parts.mid(first).join(QLatin1Char(' ')); }

qint64 sum(const CpuCounters& counters) {
    // Real counters are far from the limits; wrapping instead of overflowing keeps a hostile line harmless.
    quint64 total = 0;
    for (int i = 0; i < kCpuCounters; ++i) total += static_cast<quint64>(counters[i]);
    return static_cast<qint64>(total);
}

}  // namespace

double cpuPercentBetween(const std::optional<CpuCounters>& current, const std::optional<CpuCounters>& previous) {
    // The size check comes before any indexing, because a truncated CPU line yields a shorter
    // list.
    if (!current || !previous || current->size() < kCpuCounters || previous->size() < kCpuCounters) return 0;
    // Converted before subtracting, so extreme values cannot overflow a signed integer.
    const double idleDelta =
        static_cast<double>((*current)[kIdleCounter]) - static_cast<double>((*previous)[kIdleCounter]);
    const double totalDelta = static_cast<double>(sum(*current)) - static_cast<double>(sum(*previous));
    // Counters that stood still or went backwards, as after a reboot, give no usable interval and
    // would otherwise divide by zero or turn the sign.
    if (!(totalDelta > 0)) return 0;
    // If idle grows from 800 to 850 while the total grows from 1000 to 1200, the share is 100 x (1
    // - 50 / 200) = 75.
    return std::clamp(100.0 * (1.0 - idleDelta / totalDelta), 0.0, 100.0);
}

std::optional<HostMetrics> parseHostMetrics(const QString& output, std::optional<CpuCounters>& previousCpu) {
    if (!output.contains(QLatin1String("VLM1"))) return std::nullopt;
    HostMetrics m;
    std::optional<CpuCounters> cpu;
    for (QStringView line : QStringView(output).split(u'\n')) {
        if (line.startsWith(u"UP ")) {
            m.uptimeSeconds = decimalOrZero(line.sliced(3).trimmed().toString());
        } else if (line.startsWith(u"LD ")) {
            const QStringList parts = words(line.sliced(3));
            if (parts.size() >= 3) {
                m.load1 = decimalOrZero(parts[0]);
                m.load5 = decimalOrZero(parts[1]);
                m.load15 = decimalOrZero(parts[2]);
            }
        } else if (line.startsWith(u"MEM ")) {
            readMem(words(line.sliced(4)), m);
        } else if (line.startsWith(u"CPU ")) {
            const QStringList parts = words(line.sliced(4));
            CpuCounters counters;
            // Extra columns are dropped, and missing ones leave the list short, which marks the
            // set as incomplete further down.
            for (int i = 0; i < std::min<qsizetype>(parts.size(), kCpuCounters); ++i) {
                counters.append(integerOrZero(parts[i]));
            }
            cpu = counters;
        } else if (line.startsWith(u"DF ")) {
            const QStringList parts = words(line.sliced(3));
            // Filesystem, size, used, available, then the mount point: the rest of the line, blanks and all.
            if (parts.size() >= 5 && m.disks.size() < kMaxDisks) {
                m.disks.append(
                    {integerOrZero(parts[1]), integerOrZero(parts[2]), integerOrZero(parts[3]), joinedFrom(parts, 4)});
            }
        } else if (line.startsWith(u"PS ")) {
            const QStringList parts = words(line.sliced(3));
            // The fields are pid, user, CPU share, memory share, resident size and command. User
            // and resident size are skipped, and the command takes the remaining words.
            if (parts.size() >= 6 && m.processes.size() < kMaxProcesses) {
                m.processes.append(
                    {integerOrZero(parts[0]), decimalOrZero(parts[2]), decimalOrZero(parts[3]), joinedFrom(parts, 5)});
            }
        }
    }
    m.cpuPercent = cpuPercentBetween(cpu, previousCpu);
    // Tells a measured 0 % from a missing baseline. It must be set before previousCpu is replaced,
    // or the first sample would count as measured.
    m.cpuMeasured = cpu && previousCpu && cpu->size() >= kCpuCounters && previousCpu->size() >= kCpuCounters;
    // An incomplete set leaves the old baseline in place, so the next full sample is measured over
    // the longer interval.
    if (cpu && cpu->size() >= kCpuCounters) previousCpu = cpu;
    m.sampledAt = QDateTime::currentDateTime();
    return m;
}

}  // namespace virel
