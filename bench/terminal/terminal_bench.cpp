// Feeds 100 MiB of mixed terminal output in 4 KiB chunks through the terminal model and through libvterm's
// bare state layer (no-op callbacks), at 80x24 and 200x50, and prints the throughput of each and their ratio.
// libvterm's own screen layer runs on a shorter prefix for comparison. bench/terminal/run builds and runs it.
//
// bench_terminal [MiB]

#include "bench/terminal/mixed_output.h"
#include "virel_terminal/src/terminal_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <vterm.h>

#include <cstdio>
#include <functional>

namespace {

constexpr qsizetype kChunk = 4096;

double megabytesPerSecond(const QByteArray& input, const std::function<void(QByteArrayView)>& feed) {
    QElapsedTimer t;
    t.start();
    for (qsizetype at = 0; at < input.size(); at += kChunk) {
        feed(QByteArrayView(input).sliced(at, std::min(kChunk, input.size() - at)));
    }
    return static_cast<double>(input.size()) / (static_cast<double>(t.nsecsElapsed()) / 1e9) / 1e6;
}

int ok(void*) { return 1; }

double bareState(const QByteArray& input, int columns, int rows) {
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
    VTerm* vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    VTermState* state = vterm_obtain_state(vt);
    vterm_state_set_callbacks(state, &callbacks, nullptr);
    vterm_state_reset(state, 1);
    const double speed = megabytesPerSecond(
        input, [vt](QByteArrayView b) { vterm_input_write(vt, b.data(), static_cast<size_t>(b.size())); });
    vterm_free(vt);
    return speed;
}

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
    const double speed = megabytesPerSecond(
        input, [vt](QByteArrayView b) { vterm_input_write(vt, b.data(), static_cast<size_t>(b.size())); });
    vterm_free(vt);
    return speed;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int mebibytes = argc > 1 ? std::atoi(argv[1]) : 100;
    const QByteArray input = virel::bench::mixedTerminalOutput(qsizetype(mebibytes) << 20);
    const QByteArray prefix = input.left(8 << 20);
    std::printf("%d MiB of mixed output in 4 KiB chunks\n", mebibytes);
    std::printf("%-8s %14s %14s %8s %22s\n", "size", "model MB/s", "state MB/s", "ratio", "screen layer (8 MiB)");
    for (const auto& [columns, rows] : {std::pair{80, 24}, std::pair{200, 50}}) {
        virel::TerminalModel model(columns, rows, 8000);
        const double ours = megabytesPerSecond(input, [&model](QByteArrayView b) { model.write(b); });
        const double bare = bareState(input, columns, rows);
        const double screen = screenLayer(prefix, columns, rows);
        std::printf("%3dx%-4d %14.1f %14.1f %8.2f %17.1f MB/s\n", columns, rows, ours, bare, ours / bare, screen);
    }
    return 0;
}
