// Feeds mixed terminal output in 4 KiB chunks through the terminal model and through libvterm's bare state
// layer (no-op callbacks), at 80x24 and 200x50. The two take turns on the same stretches of the input (4 MiB a
// turn, who goes first alternating), so that both meet the same load on a shared machine; each keeps its state
// across turns. Prints the throughput of each over all turns, the ratio of the totals, the median and the best
// ratio of one turn, and the load average. libvterm's own screen layer runs on a shorter prefix for comparison.
// bench/terminal/run builds and runs it.
//
// bench_terminal [MiB] [model|state]
//
// With "model" or "state" only that side is fed (no turns, no ratio), for a profiler to look at it alone. With
// VIREL_BENCH_FLOOD=yes the input is the output of `yes` instead ("y" CR LF, over and over): a line feed, a
// scroll and a line into the scroll-back every three bytes.

#include "bench/terminal/mixed_output.h"
#include "virel_terminal/src/terminal_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr qsizetype kChunk = 4096;
constexpr qsizetype kTurn = qsizetype(4) << 20;

// Nanoseconds taken to feed the bytes in chunks.
template <typename Feed>
qint64 timeFeed(QByteArrayView input, Feed&& feed) {
    QElapsedTimer t;
    t.start();
    for (qsizetype at = 0; at < input.size(); at += kChunk) feed(input.sliced(at, std::min(kChunk, input.size() - at)));
    return t.nsecsElapsed();
}

double megabytesPerSecond(qsizetype bytes, qint64 nanoseconds) {
    return static_cast<double>(bytes) / (static_cast<double>(nanoseconds) / 1e9) / 1e6;
}

int ok(void*) { return 1; }

// libvterm's state layer with callbacks that do nothing.
class BareState {
  public:
    BareState(int columns, int rows) : vt_(vterm_new(rows, columns)) {
        static const VTermStateCallbacks callbacks = [] {
            VTermStateCallbacks c{};
            c.putglyph = [](VTermGlyphInfo*, VTermPos, void*) { return 1; };
            c.movecursor = [](VTermPos, VTermPos, int, void*) { return 1; };
            c.scrollrect = [](VTermRect, int, int, void*) { return 1; };
            c.moverect = [](VTermRect, VTermRect, void*) { return 1; };
            c.erase = [](VTermRect, int, void*) { return 1; };
            c.initpen = &ok;
            c.setpenattr = [](VTermAttr, VTermValue*, void*) { return 1; };
            c.settermprop = [](VTermProp, VTermValue*, void*) { return 1; };
            c.bell = &ok;
            c.resize = [](int, int, VTermPos*, void*) { return 1; };
            c.setlineinfo = [](int, const VTermLineInfo*, const VTermLineInfo*, void*) { return 1; };
            return c;
        }();
        vterm_set_utf8(vt_, 1);
        VTermState* state = vterm_obtain_state(vt_);
        vterm_state_set_callbacks(state, &callbacks, nullptr);
        vterm_state_reset(state, 1);
    }
    ~BareState() { vterm_free(vt_); }
    BareState(const BareState&) = delete;
    BareState& operator=(const BareState&) = delete;
    void write(QByteArrayView b) { vterm_input_write(vt_, b.data(), static_cast<size_t>(b.size())); }

  private:
    VTerm* vt_;
};

double screenLayer(const QByteArray& input, int columns, int rows) {
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks c{};
        c.sb_pushline = [](int, const VTermScreenCell*, void*) { return 1; };
        return c;
    }();
    VTerm* vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_set_callbacks(screen, &callbacks, nullptr);
    vterm_screen_reset(screen, 1);
    const qint64 ns =
        timeFeed(input, [vt](QByteArrayView b) { vterm_input_write(vt, b.data(), static_cast<size_t>(b.size())); });
    vterm_free(vt);
    return megabytesPerSecond(input.size(), ns);
}

QByteArray loadAverage() {
    QFile load(QStringLiteral("/proc/loadavg"));
    return load.open(QIODevice::ReadOnly) ? load.readAll().trimmed() : QByteArray("unknown");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int mebibytes = std::max(argc > 1 ? std::atoi(argv[1]) : 100, 4);
    const bool yes = qgetenv("VIREL_BENCH_FLOOD") == "yes";
    const QByteArray input = yes ? QByteArray("y\r\n").repeated((qsizetype(mebibytes) << 20) / 3)
                                 : virel::bench::mixedTerminalOutput(qsizetype(mebibytes) << 20);
    const QByteArray prefix = input.left(8 << 20);
    const qsizetype turns = (input.size() + kTurn - 1) / kTurn;
    const QByteArray only = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    if (only == "model" || only == "state") {
        for (const auto& [columns, rows] : {std::pair{80, 24}, std::pair{200, 50}}) {
            virel::TerminalModel model(columns, rows, 8000);
            BareState bare(columns, rows);
            const qint64 ns = only == "model" ? timeFeed(input, [&model](QByteArrayView b) { model.write(b); })
                                              : timeFeed(input, [&bare](QByteArrayView b) { bare.write(b); });
            std::printf("%3dx%-4d %s %.1f MB/s\n", columns, rows, only.constData(),
                        megabytesPerSecond(input.size(), ns));
        }
        return 0;
    }
    std::printf("%d MiB of %s output in 4 KiB chunks, model and state layer taking %lld turns of 4 MiB each\n",
                mebibytes, yes ? "yes" : "mixed", static_cast<long long>(turns));
    std::printf("load average before: %s\n", loadAverage().constData());
    std::printf("%-8s %11s %11s %8s %8s %8s %22s\n", "size", "model MB/s", "state MB/s", "ratio", "median", "best",
                "screen layer (8 MiB)");
    for (const auto& [columns, rows] : {std::pair{80, 24}, std::pair{200, 50}}) {
        virel::TerminalModel model(columns, rows, 8000);
        BareState bare(columns, rows);
        qint64 oursTotal = 0, bareTotal = 0;
        std::vector<double> ratios;
        for (qsizetype turn = 0; turn < turns; ++turn) {
            const QByteArrayView stretch =
                QByteArrayView(input).sliced(turn * kTurn, std::min(kTurn, input.size() - turn * kTurn));
            const auto runModel = [&] { return timeFeed(stretch, [&model](QByteArrayView b) { model.write(b); }); };
            const auto runBare = [&] { return timeFeed(stretch, [&bare](QByteArrayView b) { bare.write(b); }); };
            qint64 ours, theirs;
            if (turn % 2 == 0) {
                ours = runModel();
                theirs = runBare();
            } else {
                theirs = runBare();
                ours = runModel();
            }
            oursTotal += ours;
            bareTotal += theirs;
            ratios.push_back(static_cast<double>(theirs) / static_cast<double>(ours));
        }
        std::sort(ratios.begin(), ratios.end());
        const double screen = screenLayer(prefix, columns, rows);
        std::printf("%3dx%-4d %11.1f %11.1f %8.2f %8.2f %8.2f %17.1f MB/s\n", columns, rows,
                    megabytesPerSecond(input.size(), oursTotal), megabytesPerSecond(input.size(), bareTotal),
                    static_cast<double>(bareTotal) / static_cast<double>(oursTotal), ratios[ratios.size() / 2],
                    ratios.back(), screen);
    }
    std::printf("load average after: %s\n", loadAverage().constData());
    return 0;
}
