// The probe's output read into a sample, the CPU share between samples, and the sample's getters.

#include "app/application/metrics/host_metrics_parse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace virel::test {
namespace {

// What the probe prints on a Debian 12 host.
const QString kDebianOutput = QStringLiteral(
    "VLM1\n"
    "UP 93784.52\n"
    "LD 0.08 0.12 0.10\n"
    "MEM MemTotal 8148532\n"
    "MEM MemFree 2017320\n"
    "MEM MemAvailable 6105984\n"
    "MEM SwapTotal 999420\n"
    "MEM SwapFree 998396\n"
    "CPU 12094 33 4877 1740519 1022 0 301\n"
    "DF /dev/sda1 20962398208 5138169856 14733828096 /\n"
    "DF /dev/sda15 129718272 12221440 117496832 /boot/efi\n"
    "PS     612 root      0.0  0.4 34060 systemd-journal\n"
    "PS       1 root      0.0  0.1 103852 systemd\n"
    "VLM0\n");

// One probe output and the checks on what is parsed from it; the name identifies the case in
// failure messages.
struct ParseCase {
    const char* name;
    QString output;
    // Checks the sample (null when the output holds none).
    std::function<void(const std::optional<HostMetrics>&)> check;
};

TEST(HostMetricsParse, Outputs) {
    const ParseCase cases[] = {
        {"debian 12", kDebianOutput,
         [](const std::optional<HostMetrics>& m) {
             ASSERT_TRUE(m);
             EXPECT_DOUBLE_EQ(m->uptimeSeconds, 93784.52);
             EXPECT_DOUBLE_EQ(m->load1, 0.08);
             EXPECT_DOUBLE_EQ(m->load5, 0.12);
             EXPECT_DOUBLE_EQ(m->load15, 0.10);
             EXPECT_EQ(m->memTotalKb, 8148532);
             EXPECT_EQ(m->memFreeKb, 2017320);
             EXPECT_EQ(m->memAvailableKb, 6105984);
             EXPECT_EQ(m->swapTotalKb, 999420);
             EXPECT_EQ(m->swapFreeKb, 998396);
             EXPECT_EQ(m->cpuPercent, 0);  // the first sample
             EXPECT_FALSE(m->cpuMeasured) << "nothing to measure against yet";
             ASSERT_EQ(m->disks.size(), 2);
             EXPECT_EQ(m->disks[1].totalBytes, 129718272);
             EXPECT_EQ(m->disks[1].usedBytes, 12221440);
             EXPECT_EQ(m->disks[1].availableBytes, 117496832);
             // As df shows it: used / (used + available), the reserved blocks left out.
             EXPECT_NEAR(m->disks[0].usedRatio(), 5138169856.0 / (5138169856.0 + 14733828096.0), 1e-12);
             EXPECT_EQ(m->disks[1].mount, QStringLiteral("/boot/efi"));
             ASSERT_EQ(m->processes.size(), 2);
             // Processes keep the order in which they were printed: 612 comes before 1, without
             // sorting by pid.
             EXPECT_EQ(m->processes[0].pid, 612);
             EXPECT_DOUBLE_EQ(m->processes[0].memPercent, 0.4);
             EXPECT_EQ(m->processes[0].command, QStringLiteral("systemd-journal"));
             // 93784.52 s is one day (86400 s) and 7384.52 s, which holds two full hours; the
             // remaining minutes are not shown once there are days.
             EXPECT_EQ(m->uptimeLabel(), QStringLiteral("1d 2h"));
             // Used memory is the total less the available amount, not less the free one: 2042548
             // of 8148532 kB, about 0.25.
             EXPECT_NEAR(m->memUsedRatio(), (8148532.0 - 6105984) / 8148532, 1e-12);
             EXPECT_TRUE(m->sampledAt.isValid());
         }},
        {"no MemAvailable: the free amount counts as available",
         QStringLiteral("VLM1\nMEM MemTotal 1000\nMEM MemFree 250\n"),
         [](const std::optional<HostMetrics>& m) {
             ASSERT_TRUE(m);
             // The field itself stays 0; the fallback happens in the getter, which takes the free
             // amount: (1000 - 250) / 1000 = 0.75.
             EXPECT_EQ(m->memAvailableKb, 0);
             EXPECT_DOUBLE_EQ(m->memUsedRatio(), 0.75);
         }},
        {"no swap", QStringLiteral("VLM1\nMEM SwapTotal 0\nMEM SwapFree 0\nVLM0\n"),
         [](const std::optional<HostMetrics>& m) {
             ASSERT_TRUE(m);
             // A total of 0 must give a ratio of 0 instead of a division by zero.
             EXPECT_EQ(m->swapUsedRatio(), 0);
         }},
        {"no start marker", QStringLiteral("UP 5\nLD 1 2 3\nVLM0\n"),
         [](const std::optional<HostMetrics>& m) { EXPECT_FALSE(m); }},
        {"empty output", QString(), [](const std::optional<HostMetrics>& m) { EXPECT_FALSE(m); }},
        {"a login script's lines before the marker, no end marker",
         QStringLiteral("Welcome to host\nLast login: Mon\r\nVLM1\r\nUP 61.9\r\nLD 1.5 2 3\r\n"),
         [](const std::optional<HostMetrics>& m) {
             // Lines before the start marker are skipped, carriage returns are tolerated, and a
             // missing end marker does not void the sample.
             ASSERT_TRUE(m);
             EXPECT_DOUBLE_EQ(m->uptimeSeconds, 61.9);
             EXPECT_DOUBLE_EQ(m->load1, 1.5);
             // 61.9 s holds one full minute; the hour part is left out while it is 0.
             EXPECT_EQ(m->uptimeLabel(), QStringLiteral("1m"));
         }},
        {"unreadable numbers count as 0",
         QStringLiteral("VLM1\nUP up\nLD 1 x\nLD a b 3\nMEM MemTotal 12.5\nMEM Other 9\nMEM MemFree\n"
                        "DF /dev/x many 10 none /data\nPS x y z w v cmd\nPS 1 u nan inf 1 cmd\nUP\n"),
         [](const std::optional<HostMetrics>& m) {
             // A bad number costs only its own field, not the sample or the rest of its line.
             ASSERT_TRUE(m);
             EXPECT_EQ(m->uptimeSeconds, 0);
             EXPECT_EQ(m->load1, 0);
             EXPECT_EQ(m->load5, 0);
             // The readable third value of the last load line is kept although the two before it
             // count as 0.
             EXPECT_EQ(m->load15, 3);
             // The amounts are whole numbers, so "12.5" is unreadable and is not cut to 12.
             EXPECT_EQ(m->memTotalKb, 0);
             EXPECT_EQ(m->memFreeKb, 0);
             ASSERT_EQ(m->disks.size(), 1);
             EXPECT_EQ(m->disks[0].totalBytes, 0);
             EXPECT_EQ(m->disks[0].usedBytes, 10);
             EXPECT_EQ(m->disks[0].availableBytes, 0);
             EXPECT_EQ(m->disks[0].mount, QStringLiteral("/data"));
             // With 10 used and 0 available the ratio is 10 / (10 + 0) = 1, whatever the
             // unreadable size.
             EXPECT_EQ(m->disks[0].usedRatio(), 1) << "all that is counted is used";
             ASSERT_EQ(m->processes.size(), 2);
             EXPECT_EQ(m->processes[0].pid, 0);
             // Qt's number parsing accepts "nan" and "inf" as doubles, so they have to be turned
             // into 0 separately.
             EXPECT_EQ(m->processes[1].cpuPercent, 0);
             EXPECT_EQ(m->processes[1].memPercent, 0);
         }},
        {"mount point and command with blanks",
         QStringLiteral(
             "VLM1\nDF /dev/sdb1 1000 10 990 /mnt/my disk\nDF short 1 2 3\nDF /dev/sdc 1000 7 3 /srv/ 2 0 x\n"
             "PS 4242 www-data 12.5 3.25 81234 php-fpm: pool  www\nPS 1 2 3 4 5\n"),
         [](const std::optional<HostMetrics>& m) {
             ASSERT_TRUE(m);
             ASSERT_EQ(m->disks.size(), 2) << "a line without its mount point is left out";
             EXPECT_EQ(m->disks[0].mount, QStringLiteral("/mnt/my disk"));
             // 10 used and 990 available give 10 / 1000.
             EXPECT_DOUBLE_EQ(m->disks[0].usedRatio(), 0.01);
             // Numbers within the mount point stay in it: the fields are taken by count.
             EXPECT_EQ(m->disks[1].mount, QStringLiteral("/srv/ 2 0 x"));
             EXPECT_EQ(m->disks[1].availableBytes, 3);
             EXPECT_DOUBLE_EQ(m->disks[1].usedRatio(), 0.7);
             // The second process line has five fields and no command, so it is dropped like a
             // filesystem line without its mount point.
             ASSERT_EQ(m->processes.size(), 1);
             EXPECT_EQ(m->processes[0].pid, 4242);
             EXPECT_DOUBLE_EQ(m->processes[0].cpuPercent, 12.5);
             EXPECT_DOUBLE_EQ(m->processes[0].memPercent, 3.25);
             // A run of blanks within the command comes out as a single one.
             EXPECT_EQ(m->processes[0].command, QStringLiteral("php-fpm: pool www"));
         }},
        {"more filesystems and processes than the probe prints are left out",
         QStringLiteral("VLM1\n") + QStringLiteral("DF d 10 1 9 /m\n").repeated(12) +
             QStringLiteral("PS 1 u 0 0 1 c\n").repeated(15),
         [](const std::optional<HostMetrics>& m) {
             ASSERT_TRUE(m);
             // Twelve filesystem lines are cut to 8 and fifteen process lines to 10, so a longer
             // output cannot grow the sample.
             EXPECT_EQ(m->disks.size(), 8);
             EXPECT_EQ(m->processes.size(), 10);
         }},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without earlier counters, which keeps the cases independent of each
        // other and of their order.
        std::optional<CpuCounters> previous;
        // A failed ASSERT inside a check returns from that lambda only, so the remaining cases
        // still run.
        c.check(parseHostMetrics(c.output, previous));
    }
}

TEST(HostMetricsParse, PreviousCountersCarryOverOnlyFromFullCpuLines) {
    // The counters add up to 1000, 800 of them idle. A next reading of 150, 125 and 825 adds up to
    // 1100: 100 more in total, 25 of them idle, so 75 % busy.
    const CpuCounters first{100, 0, 100, 800, 0, 0, 0};
    struct Case {
        const char* name;
        QString output;
        // A negative value marks a case whose output must give no sample at all.
        double cpuPercent;
        std::optional<CpuCounters> previousAfter;
    };
    const Case cases[] = {
        // total +100, idle +25
        {"the next sample", QStringLiteral("VLM1\nCPU 150 0 125 825 0 0 0\n"), 75,
         CpuCounters{150, 0, 125, 825, 0, 0, 0}},
        {"two CPU lines: the last wins", QStringLiteral("VLM1\nCPU 1 1 1 1 1 1 1\nCPU 150 0 125 825 0 0 0\n"), 75,
         CpuCounters{150, 0, 125, 825, 0, 0, 0}},
        {"counters unchanged", QStringLiteral("VLM1\nCPU 100 0 100 800 0 0 0\n"), 0, first},
        {"six counters", QStringLiteral("VLM1\nCPU 150 0 125 825 0 0\n"), 0, first},
        {"no CPU line", QStringLiteral("VLM1\n"), 0, first},
        {"no start marker", QStringLiteral("CPU 150 0 125 825 0 0 0\n"), -1, first},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The parser both reads and replaces this argument, so each case gets a fresh copy. With
        // two CPU lines the last is still measured against this copy: against the line before it
        // the share would be about 25 %, not 75 %.
        std::optional<CpuCounters> previous = first;
        const std::optional<HostMetrics> m = parseHostMetrics(c.output, previous);
        if (c.cpuPercent < 0) {
            EXPECT_FALSE(m);
        } else {
            ASSERT_TRUE(m);
            EXPECT_DOUBLE_EQ(m->cpuPercent, c.cpuPercent);
        }
        // Only a line with all seven counters after a start marker may replace the stored ones.
        // Otherwise the old reading stays, and the next good sample is measured over the longer
        // span.
        EXPECT_EQ(previous, c.previousAfter);
    }
}

TEST(HostMetricsParse, CpuPercentBetweenCounters) {
    // Adds up to 1000 with 800 idle, the reference for the cases below.
    const CpuCounters base{100, 0, 100, 800, 0, 0, 0};
    struct Case {
        std::optional<CpuCounters> current;
        std::optional<CpuCounters> previous;
        double expected;
    };
    // A missing reading, a list of only six counters, or a total that did not grow gives 0. In the
    // reboot case the total falls from 1000 to 500. In the last case the total grows by 100 while
    // idle drops by 100, which would come to 200 % and is held at 100.
    const Case cases[] = {
        {CpuCounters{150, 0, 125, 825, 0, 0, 0}, base, 75},
        {base, base, 0},
        {CpuCounters{150, 0, 125, 825, 0, 0, 0}, std::nullopt, 0},  // the first sample
        {std::nullopt, base, 0},
        {CpuCounters{150, 0, 125, 825, 0, 0}, base, 0},
        {CpuCounters{50, 0, 50, 400, 0, 0, 0}, base, 0},        // the counters went back (a reboot)
        {CpuCounters{100, 0, 100, 900, 0, 0, 0}, base, 0},      // all idle
        {CpuCounters{100, 0, 100, 700, 0, 0, 200}, base, 100},  // idle went back: clamped
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(cpuPercentBetween(c.current, c.previous), c.expected);
}

TEST(HostMetricsGetters, UptimeLabelAndRatios) {
    // Parts are rounded down, so 3599.9 s is still 59 minutes. From one day on, days and hours are
    // shown, the hours even when 0, and the minutes are dropped. Negative, NaN and absurdly large
    // values read as "0m".
    const std::pair<double, const char*> uptimes[] = {
        {59, "0m"},
        {0, "0m"},
        {3600, "1h 0m"},
        {3599.9, "59m"},
        {86400 + 3600 + 61, "1d 1h"},
        {86400 * 3 + 60, "3d 0h"},
        {-5, "0m"},
        {NAN, "0m"},
        {1e300, "0m"},
    };
    for (const auto& [seconds, label] : uptimes) {
        HostMetrics m;
        m.uptimeSeconds = seconds;
        EXPECT_EQ(m.uptimeLabel(), QLatin1String(label)) << seconds;
    }

    HostMetrics swap;
    swap.swapTotalKb = 1000;
    swap.swapFreeKb = 100;
    // (1000 - 100) / 1000 = 0.9.
    EXPECT_DOUBLE_EQ(swap.swapUsedRatio(), 0.9);
    swap.swapFreeKb = 2000;  // more free than total: clamped
    // Unclamped, (1000 - 2000) / 1000 would be -1.
    EXPECT_EQ(swap.swapUsedRatio(), 0);

    HostMetrics mem;
    // A sample with nothing filled in has a total of 0 and must not divide by it.
    EXPECT_EQ(mem.memUsedRatio(), 0);
    mem.memTotalKb = 100;
    mem.memAvailableKb = -50;  // unreadable available amount: the free one counts
    mem.memFreeKb = 40;
    // (100 - 40) / 100 = 0.6; the negative available amount is not used.
    EXPECT_DOUBLE_EQ(mem.memUsedRatio(), 0.6);

    // Readings no host gives, as a hostile server may send them: held at the limits, never overflowing.
    HostMetrics extreme;
    extreme.memTotalKb = std::numeric_limits<qint64>::min();
    extreme.memAvailableKb = std::numeric_limits<qint64>::max();
    extreme.swapTotalKb = std::numeric_limits<qint64>::max();
    extreme.swapFreeKb = -1;
    // The smallest value less the largest does not fit into 64 bits, and signed overflow is
    // undefined in C++, so the result stops at the lower limit.
    EXPECT_EQ(extreme.memUsedKb(), std::numeric_limits<qint64>::min());
    // Subtracting -1 from the largest value would pass the upper limit by one.
    EXPECT_EQ(extreme.swapUsedKb(), std::numeric_limits<qint64>::max());
    // A total that is not positive gives a ratio of 0.
    EXPECT_EQ(extreme.memUsedRatio(), 0);
    EXPECT_EQ(extreme.swapUsedRatio(), 1);

    // Size, used, available -> used / (used + available); the size itself counts for nothing. A filesystem with
    // 5 % reserved and nothing left for users reads full, not 95 %.
    const std::tuple<qint64, qint64, qint64, double> disks[] = {
        {0, 0, 0, 0},
        {100, 0, 0, 0},
        {-1, 5, 5, 0.5},
        {100, 75, 25, 0.75},
        {100, 95, 0, 1},
        {100, 28, 67, 28.0 / 95},
        {100, -5, 10, 0},
        {100, 5, -10, 1},
        {0, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max(), 0.5},
    };
    // A negative used amount reads as 0 and a negative available one leaves the disk full. In the
    // last row the sum of the two would overflow as 64-bit integers, yet the ratio must still be
    // 0.5.
    for (const auto& [total, used, available, ratio] : disks) {
        EXPECT_DOUBLE_EQ((DiskMetrics{total, used, available, {}}.usedRatio()), ratio)
            << total << " " << used << " " << available;
    }
}

}  // namespace
}  // namespace virel::test
