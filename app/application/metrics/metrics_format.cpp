#include "app/application/metrics/metrics_format.h"

#include <cmath>
#include <limits>

namespace virel {
namespace {

// Rounded half away from zero, as the figures are meant to read (printf rounds 2.5 to "2").
QString fixed(double value, int decimals) {
    const double scale = decimals == 0 ? 1.0 : 10.0;
    return QString::number(std::round(value * scale) / scale, 'f', decimals);
}

QString scaled(double value, const char* unit) { return fixed(value, value < 100 ? 1 : 0) + QLatin1String(unit); }

}  // namespace

QString formatBytes(qint64 bytes) {
    if (bytes < 1024) return QString::number(bytes) + QLatin1Char('B');
    const double k = static_cast<double>(bytes) / 1024;
    if (k < 1024) return fixed(k, 0) + QLatin1Char('K');
    const double m = k / 1024;
    if (m < 1024) return scaled(m, "M");
    const double g = m / 1024;
    if (g < 1024) return scaled(g, "G");
    return fixed(g / 1024, 1) + QLatin1Char('T');
}

QString formatKb(qint64 kib) {
    // A count beyond what bytes can hold (only from a broken reading) stays at the largest one.
    constexpr qint64 kLimit = std::numeric_limits<qint64>::max() / 1024;
    const qint64 clamped = kib > kLimit ? kLimit : kib < -kLimit ? -kLimit : kib;
    return formatBytes(clamped * 1024);
}

}  // namespace virel
