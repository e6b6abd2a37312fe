#include "app/application/metrics/host_metrics_probe.h"

namespace virel {

// The df line prints size, used and available bytes, then the mount point from the sixth field to the last: df
// prints blanks inside a mount point as they are, so "$6" alone would cut "/mnt/my disk" to "/mnt/my".
const QString kHostMetricsScript = QStringLiteral(
    R"(printf 'VLM1\n'
awk '{print "UP "$1}' /proc/uptime 2>/dev/null
awk '{print "LD "$1" "$2" "$3}' /proc/loadavg 2>/dev/null
awk '/^MemTotal:|^MemAvailable:|^MemFree:|^SwapTotal:|^SwapFree:/{gsub(":","",$1); print "MEM "$1" "$2}' /proc/meminfo 2>/dev/null
awk '/^cpu /{print "CPU "$2" "$3" "$4" "$5" "$6" "$7" "$8}' /proc/stat 2>/dev/null
df -PB1 -x tmpfs -x devtmpfs -x squashfs -x overlay 2>/dev/null | awk 'NR>1 && $2+0>0 {m=$6; for(i=7;i<=NF;i++) m=m" "$i; print "DF "$1" "$2" "$3" "$4" "m}' | head -n 8
ps -eo pid=,user=,%cpu=,%mem=,rss=,comm= --sort=-%mem 2>/dev/null | head -n 10 | while read -r line; do echo "PS $line"; done
printf 'VLM0\n'
)");

QByteArray hostMetricsCommand() {
    return QByteArrayLiteral("echo ") + kHostMetricsScript.toUtf8().toBase64() +
           QByteArrayLiteral(
               " | (base64 -d 2>/dev/null || base64 --decode) | "
               "{ command -v timeout >/dev/null && exec timeout -s KILL 7 sh || exec sh; }");
}

}  // namespace virel
