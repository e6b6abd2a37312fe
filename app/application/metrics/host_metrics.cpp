/*
 * Derives the display figures of a host sample from its raw readings: usage ratios for disks,
 * memory and swap, used amounts in KiB and an uptime label. Nothing is cached, so each call
 * reflects the fields as they stand. Ratios are computed in double and clamped to 0..1, while
 * amounts stay integers that saturate instead of overflowing.
 */
#include "app/application/metrics/host_metrics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace virel {
namespace {

// Callers rule out a zero or negative whole first, since 0 / 0 would give NaN, which the clamp
// lets through.
double clampedRatio(double part, double whole) { return std::clamp(part / whole, 0.0, 1.0); }

// The figures are the server's text: a difference of two of them must not overflow.
qint64 difference(qint64 a, qint64 b) {
    qint64 d = 0;
    if (!__builtin_sub_overflow(a, b, &d)) return d;
    // Subtracting a negative b can only overflow upwards and a positive one only downwards, so the
    // sign of b picks the limit.
    return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

}  // namespace

double DiskMetrics::usedRatio() const {
    const double used = static_cast<double>(std::max<qint64>(0, usedBytes));
    const double counted = used + static_cast<double>(std::max<qint64>(0, availableBytes));
    // With 95 used and 0 available of 100 bytes the result is 95 / 95 = 1.
    if (!(counted > 0)) return 0;
    return clampedRatio(used, counted);
}

QString HostMetrics::uptimeLabel() const {
    // A broken reading (negative, NaN or beyond any real uptime) shows as no uptime rather than as garbage.
    const double floored = std::floor(uptimeSeconds);
    // The upper bound keeps the cast to qint64 defined. 90000 s gives 1 day and 3600 s left, hence
    // "1d 1h".
    const qint64 s = std::isfinite(floored) && floored > 0 && floored < 9e15 ? static_cast<qint64>(floored) : 0;
    const qint64 days = s / 86400;
    const qint64 hours = (s % 86400) / 3600;
    const qint64 minutes = (s % 3600) / 60;
    if (days > 0) return QStringLiteral("%1d %2h").arg(days).arg(hours);
    if (hours == 0) return QStringLiteral("%1m").arg(minutes);
    return QStringLiteral("%1h %2m").arg(hours).arg(minutes);
}

qint64 HostMetrics::memAvailableOrFreeKb() const { return memAvailableKb < 1 ? memFreeKb : memAvailableKb; }

double HostMetrics::memUsedRatio() const {
    if (memTotalKb < 1) return 0;
    return clampedRatio(static_cast<double>(memTotalKb) - static_cast<double>(memAvailableOrFreeKb()),
                        static_cast<double>(memTotalKb));
}

qint64 HostMetrics::memUsedKb() const { return difference(memTotalKb, memAvailableOrFreeKb()); }

qint64 HostMetrics::swapUsedKb() const { return difference(swapTotalKb, swapFreeKb); }

double HostMetrics::swapUsedRatio() const {
    if (swapTotalKb < 1) return 0;
    return clampedRatio(static_cast<double>(swapTotalKb) - static_cast<double>(swapFreeKb),
                        static_cast<double>(swapTotalKb));
}

}  // namespace virel
