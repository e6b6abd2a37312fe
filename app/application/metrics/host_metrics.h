#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace virel {

// One filesystem of a sample.
struct DiskMetrics {
    qint64 totalBytes = 0;
    qint64 usedBytes = 0;
    // What an ordinary user may still write: the size less the used and the reserved blocks.
    qint64 availableBytes = 0;
    // The server's text, as it printed it.
    QString mount;

    // used / (used + available), 0..1, as df counts it: blocks reserved for the superuser count neither way,
    // so a disk full for every user reads 100 % (against the size it read about 95 %). 0 without either.
    double usedRatio() const;
};

// One of the processes with the largest memory share.
struct ProcessMetrics {
    qint64 pid = 0;
    double cpuPercent = 0;
    double memPercent = 0;
    // The server's text, as it printed it.
    QString command;
};

// One sample of a Linux host's load. A value the probe could not read is 0 (an empty list).
struct HostMetrics {
    double uptimeSeconds = 0;
    double load1 = 0;
    double load5 = 0;
    double load15 = 0;
    qint64 memTotalKb = 0;
    qint64 memAvailableKb = 0;
    qint64 memFreeKb = 0;
    qint64 swapTotalKb = 0;
    qint64 swapFreeKb = 0;
    // 0..100, against the collector's previous sample; 0 on its first.
    double cpuPercent = 0;
    // Whether cpuPercent was measured against a previous sample (false on the first: no reading yet).
    bool cpuMeasured = false;
    QList<DiskMetrics> disks;
    QList<ProcessMetrics> processes;
    // Local time, when parsing ended.
    QDateTime sampledAt;

    // "1d 1h", "1h 0m" or "0m".
    QString uptimeLabel() const;
    // The memory in use, 0..1; a host that reports no available amount counts the free amount as available.
    double memUsedRatio() const;
    double swapUsedRatio() const;
    // The amount counted as available: MemAvailable, or MemFree where the host gives none.
    qint64 memAvailableOrFreeKb() const;
    // total - available and total - free (held at the limits of the type for readings no host gives).
    qint64 memUsedKb() const;
    qint64 swapUsedKb() const;
};

}  // namespace virel
