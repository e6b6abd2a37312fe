// The probe's script and command, and the short forms of amounts.

#include "app/application/metrics/host_metrics_parse.h"
#include "app/application/metrics/host_metrics_probe.h"
#include "app/application/metrics/metrics_format.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

TEST(MetricsFormat, Bytes) {
    const std::pair<qint64, const char*> cases[] = {
        {0, "0B"},
        {1023, "1023B"},
        {1024, "1K"},
        {1536, "2K"},
        {2560, "3K"},  // halves round up
        {1048575, "1024K"},
        {1048576, "1.0M"},
        {1572864, "1.5M"},
        {104857600, "100M"},
        {1073741824, "1.0G"},
        {1073741824LL * 250, "250G"},
        {1099511627776LL, "1.0T"},
        {1099511627776LL * 2048, "2048.0T"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(formatBytes(bytes), QLatin1String(text)) << bytes;
    EXPECT_EQ(formatKb(2048), QStringLiteral("2.0M"));
    EXPECT_EQ(formatKb(0), QStringLiteral("0B"));
    EXPECT_FALSE(formatKb(std::numeric_limits<qint64>::max()).startsWith(u'-'));
}

TEST(HostMetricsProbe, ScriptAndCommand) {
    // The eight lines, byte for byte.
    const QStringList lines = kHostMetricsScript.split(u'\n');
    ASSERT_EQ(lines.size(), 9);
    EXPECT_TRUE(lines[8].isEmpty());
    EXPECT_EQ(lines[0], QStringLiteral("printf 'VLM1\\n'"));
    EXPECT_EQ(lines[1], QStringLiteral("awk '{print \"UP \"$1}' /proc/uptime 2>/dev/null"));
    EXPECT_EQ(lines[2], QStringLiteral("awk '{print \"LD \"$1\" \"$2\" \"$3}' /proc/loadavg 2>/dev/null"));
    EXPECT_EQ(lines[3], QStringLiteral("awk '/^MemTotal:|^MemAvailable:|^MemFree:|^SwapTotal:|^SwapFree:/"
                                       "{gsub(\":\",\"\",$1); print \"MEM \"$1\" \"$2}' /proc/meminfo 2>/dev/null"));
    EXPECT_EQ(lines[4], QStringLiteral("awk '/^cpu /{print \"CPU \"$2\" \"$3\" \"$4\" \"$5\" \"$6\" \"$7\" \"$8}' "
                                       "/proc/stat 2>/dev/null"));
    // The mount point is fields 6 to the last, joined by blanks, not "$6" alone: df prints blanks inside a mount
    // point as they are, so "$6" would cut "/mnt/my disk" to "/mnt/my" before the parser ever sees it.
    EXPECT_EQ(lines[5], QStringLiteral("df -PB1 -x tmpfs -x devtmpfs -x squashfs -x overlay 2>/dev/null | "
                                       "awk 'NR>1 && $2+0>0 {m=$6; for(i=7;i<=NF;i++) m=m\" \"$i; "
                                       "print \"DF \"$1\" \"$2\" \"$3\" \"$4\" \"m}' | head -n 8"));
    EXPECT_EQ(lines[6], QStringLiteral("ps -eo pid=,user=,%cpu=,%mem=,rss=,comm= --sort=-%mem 2>/dev/null | "
                                       "head -n 10 | while read -r line; do echo \"PS $line\"; done"));
    EXPECT_EQ(lines[7], QStringLiteral("printf 'VLM0\\n'"));

    const QByteArray command = hostMetricsCommand();
    const QByteArray prefix = "echo ";
    const QByteArray suffix =
        " | (base64 -d 2>/dev/null || base64 --decode) | "
        "{ command -v timeout >/dev/null && exec timeout -s KILL 7 sh || exec sh; }";
    ASSERT_TRUE(command.startsWith(prefix) && command.endsWith(suffix)) << command.toStdString();
    const QByteArray word = command.mid(prefix.size(), command.size() - prefix.size() - suffix.size());
    // One word of standard Base64: nothing the remote shell would read as syntax.
    for (char c : word) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=');
    EXPECT_EQ(QByteArray::fromBase64(word), kHostMetricsScript.toUtf8());
}

// The script run by the local sh prints a whole sample, as the remote host's would. It runs without the
// command's 7 s kill (checked above as text): that limit is the remote host's, and on a busy test machine ps
// alone can take longer.
TEST(HostMetricsProbe, RunByTheLocalShell) {
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), kHostMetricsScript});
    ASSERT_TRUE(sh.waitForFinished(60000));
    const QString out = QString::fromUtf8(sh.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith(QStringLiteral("VLM1\n"))) << out.toStdString();
    EXPECT_TRUE(out.endsWith(QStringLiteral("VLM0\n"))) << out.toStdString();
    std::optional<CpuCounters> previous;
    const std::optional<HostMetrics> m = parseHostMetrics(out, previous);
    ASSERT_TRUE(m);
    EXPECT_GT(m->uptimeSeconds, 0);
    EXPECT_GT(m->memTotalKb, 0);
    EXPECT_TRUE(previous && previous->size() == 7);
    EXPECT_FALSE(m->processes.isEmpty());
    EXPECT_LE(m->processes.size(), 10);
    EXPECT_LE(m->disks.size(), 8);
    // The root filesystem as df itself shows it: its Capacity column is used / (used + available), rounded up.
    QProcess df;
    df.start(QStringLiteral("df"), {QStringLiteral("-P"), QStringLiteral("/")});
    ASSERT_TRUE(df.waitForFinished(60000));
    const QStringList dfLines = QString::fromUtf8(df.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(dfLines.size(), 2);
    const QStringList fields = dfLines[1].simplified().split(u' ');
    const QString mount = fields.mid(5).join(u' ');
    for (const DiskMetrics& d : m->disks) {
        if (d.mount != mount) continue;
        const int capacity = fields[4].chopped(1).toInt();
        EXPECT_NEAR(d.usedRatio() * 100, capacity, 1.0) << dfLines[1].toStdString();
    }
}

}  // namespace
}  // namespace virel::test
