// The probe's output as a server may send it: any text either gives no sample, leaving the previous CPU counters
// alone, or a sample whose figures stay within their bounds and whose amounts format. The panel shows the
// server's texts (mount points, commands) with nothing that changes how text shows: no control character, no
// bidirectional control, no line or paragraph separator.

#include "app/application/metrics/host_metrics_parse.h"
#include "app/application/metrics/metrics_format.h"
#include "app/features/ssh/plain_server_text.h"
#include "fuzz/support/fuzz_support.h"

using namespace virel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const QString text = fuzz::remainingText(in);
    const CpuCounters before{1, 2, 3, 4, 5, 6, 7};
    std::optional<CpuCounters> previous = before;
    const std::optional<HostMetrics> m = parseHostMetrics(text, previous);
    if (!m) {
        FUZZ_CHECK(previous == before, fuzz::quoted(text));
        return 0;
    }
    FUZZ_CHECK(previous && previous->size() == 7, fuzz::quoted(text));
    FUZZ_CHECK(m->cpuPercent >= 0 && m->cpuPercent <= 100, fuzz::quoted(text));
    // A share is shown only when measured against the previous counters; unmeasured it is 0.
    FUZZ_CHECK(m->cpuMeasured || m->cpuPercent == 0, fuzz::quoted(text));
    for (double r : {m->memUsedRatio(), m->swapUsedRatio()}) FUZZ_CHECK(r >= 0 && r <= 1, fuzz::quoted(text));
    FUZZ_CHECK(m->disks.size() <= 8 && m->processes.size() <= 10, fuzz::quoted(text));
    for (const DiskMetrics& d : m->disks) {
        FUZZ_CHECK(d.usedRatio() >= 0 && d.usedRatio() <= 1, fuzz::quoted(text));
        FUZZ_CHECK(!formatBytes(d.totalBytes).isEmpty() && !formatBytes(d.usedBytes).isEmpty() &&
                       !formatBytes(d.availableBytes).isEmpty(),
                   fuzz::quoted(text));
        // The mount point is the rest of a line after its four fields: a line without one gives no disk.
        FUZZ_CHECK(!d.mount.isEmpty(), fuzz::quoted(text));
    }
    FUZZ_CHECK(!m->uptimeLabel().isEmpty(), fuzz::quoted(text));
    FUZZ_CHECK(!formatKb(m->memTotalKb).isEmpty() && !formatKb(m->memUsedKb()).isEmpty() &&
                   !formatKb(m->swapUsedKb()).isEmpty(),
               fuzz::quoted(text));
    QStringList shown;
    for (const DiskMetrics& d : m->disks) shown.append(d.mount);
    for (const ProcessMetrics& p : m->processes) shown.append(p.command);
    for (const QString& server : std::as_const(shown)) {
        const QString safe = plainServerText(server);
        FUZZ_CHECK(safe.size() == server.size(), fuzz::quoted(server));
        for (const QChar c : safe) {
            const char16_t u = c.unicode();
            FUZZ_CHECK(c.category() != QChar::Other_Control && c.category() != QChar::Separator_Line &&
                           c.category() != QChar::Separator_Paragraph && !(u >= 0x202a && u <= 0x202e) &&
                           !(u >= 0x2066 && u <= 0x2069) && u != 0x200e && u != 0x200f && u != 0x061c,
                       fuzz::quoted(server));
        }
    }
    return 0;
}
