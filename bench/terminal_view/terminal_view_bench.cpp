// `yes` output from a live shell of an sshd through the SSH handle, the terminal model and the terminal view
// (offscreen, 200x50 cells), against the model alone on the same bytes. Prints MB/s of each and their ratio,
// frames and paints per second while output changes, CPU seconds per 100 MB, the lateness of a 16 ms timer on
// the UI thread, and how long a key typed in the middle of the flood took to reach the shell.
// bench/terminal_view/run starts the sshd, runs this and OpenSSH's ssh on the same stream.
//
// bench_terminal_view <host> <port> <user> <key file> <work dir> <MiB>
//
// The end-to-end run (bench/terminal_view/run starts the X server and the other terminals):
// bench_terminal_view --mixed <file> <MiB>
//   writes mixed terminal output (bench/terminal/mixed_output.h) to the file, for the shell to cat.
// bench_terminal_view --e2e <host> <port> <user> <key file> <columns> <rows> <command>
//   shows the view in a real window of that many cells on a terminal backdrop, as the session does, types the
//   command into the shell and waits until its last line, FLOODEND, is on the screen. The command itself
//   records its times on the server; this prints the time from typing it to the marker on screen.
// bench_terminal_view --split
//   what moving the parser off the UI thread could give, offscreen at 200x50, per flood (the end-to-end run's
//   bytes): the model alone on them in the handle's 16 KiB pieces, and the UI thread's cost of a frame on the
//   session's backdrop (a whole screen painted, as a flood damages every row) with the copy of the screen's
//   rows a painting thread would take from the model's thread.
// bench_terminal_view --keys <host> <port> <user> <key file> <columns> <rows> <count>
//   types keys one at a time into an idle shell with echo in a real window and prints the time from each key
//   event to the start of the first paint that shows its echo (median, p90, best).

#include "app/application/sessions/ssh_terminal_handle.h"
#include "app/core/errors/virel_exception.h"
#include "app/data/adapters/ssh/ssh_sftp_adapter.h"
#include "app/features/ssh/terminal_backdrop.h"
#include "app/features/ssh/terminal_view.h"
#include "bench/support/memory_host_keys.h"
#include "bench/terminal/mixed_output.h"
#include "virel_terminal/src/terminal_model.h"
#include "virel_terminal/src/terminal_selection.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QTimer>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using namespace virel;

constexpr int kColumns = 200;
constexpr int kRows = 50;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool screenShows(const TerminalModel& model, const QString& text) {
    for (int r = 0; r < model.rows(); ++r) {
        const TerminalLine& line = model.screenRow(r);
        QString s;
        for (int c = 0; c < line.used; ++c) {
            const char32_t ch = line.cell(c).ch;
            if (ch != 0 && ch != TerminalCell::kContinuation) s += QString::fromUcs4(&ch, 1);
        }
        if (s.contains(text)) return true;
    }
    return false;
}

// The same bytes in pieces of about the handle's size (16 KiB) into a model of the same size, nothing else.
double modelAlone(qsizetype bytes) {
    const QByteArray piece = QByteArray("y\r\n").repeated(16 * 1024 / 3);
    TerminalModel model(kColumns, kRows, 2000);
    QElapsedTimer t;
    t.start();
    qint64 lastFrame = 0;
    for (qsizetype done = 0; done < bytes; done += piece.size()) {
        model.write(piece);
        // What a view takes once per frame.
        if (t.nsecsElapsed() - lastFrame >= 16'000'000) {
            model.takeDamage();
            lastFrame = t.nsecsElapsed();
        }
    }
    return static_cast<double>(bytes) / (static_cast<double>(t.nsecsElapsed()) / 1e9) / 1e6;
}

QCoro::Task<void> waitFor(const std::function<bool()>& done, int stepMs = 5) {
    while (!done()) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(stepMs);
        co_await timer;
    }
}

QCoro::Task<int> run(QStringList a) {
    auto keys = std::make_shared<bench::MemoryHostKeys>();
    SshSftpAdapter adapter(keys);
    QFile keyFile(a[3]);
    if (!keyFile.open(QIODevice::ReadOnly)) co_return 2;
    const DecryptedSecret secret{CredentialKind::privateKey, QString::fromUtf8(keyFile.readAll()), std::nullopt};
    const QString work = a[4];
    const qsizetype bytes = a[5].toLongLong() * 1024 * 1024;
    try {
        QCoro::Task<SshConnectionResult> connecting = adapter.connect(a[0], a[1].toInt(), false, secret, a[2]);
        SshConnectionResult connection = co_await std::move(connecting);
        QCoro::Task<std::unique_ptr<SshShell>> opening = adapter.openShell(connection.client);
        std::unique_ptr<SshShell> shell = co_await std::move(opening);
        auto handle = std::make_shared<SshTerminalHandle>(connection.client, connection.fingerprint, a[0], 2000,
                                                          a[1].toInt(), std::move(shell), a[2]);
        TerminalModel& model = handle->terminal();

        QWidget window;
        auto* view = new TerminalView(model, handle->controller(), &window, {}, handle);
        view->setFontSize(13.0);
        const QSize size = view->sizeForCells(kColumns, kRows);
        window.resize(size);
        view->setGeometry(QRect(QPoint(0, 0), size));
        window.show();
        view->setFocus();
        if (model.columns() != kColumns || model.rows() != kRows) {
            std::fprintf(stderr, "view is %dx%d cells\n", model.columns(), model.rows());
            co_return 2;
        }

        // The prompt first, and a quiet terminal: no echo of the key, no prompt colours to paint.
        model.textInput(QStringLiteral("stty -echo; PS1='$ '\r"));
        co_await waitFor([&] { return screenShows(model, QStringLiteral("$ ")); });

        const QString keyFile = work + QStringLiteral("/key.ns");
        QFile::remove(keyFile);
        const QString command = QStringLiteral(
                                    "stty -onlcr; (yes \"$(printf 'y\\r')\" | head -c %1; echo; echo FLOOD''END) & "
                                    "read -rsn1 k; date +%s%N > %2; wait\r")
                                    .arg(bytes)
                                    .arg(keyFile);

        // A 16 ms timer's lateness on the UI thread while the flood runs.
        std::vector<double> lateness;
        QElapsedTimer clock;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(16);
        qint64 expected = 0;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            lateness.push_back(std::max<qint64>(0, now - expected) / 1e6);
            expected = now + 16'000'000;
        });

        const quint64 framesBefore = view->frameClock().frames();
        const quint64 paintsBefore = view->paintCount();
        const double cpuBefore = cpuSeconds();
        qint64 keySentNs = 0;
        bool keySent = false;
        QElapsedTimer t;
        t.start();
        clock.start();
        expected = 16'000'000;
        ticker.start();
        model.textInput(command);
        // The key goes in once a third of the flood has gone through.
        QTimer keyAt;
        keyAt.setInterval(20);
        QObject::connect(&keyAt, &QTimer::timeout, [&] {
            if (keySent || t.elapsed() < 300) return;
            keySent = true;
            keySentNs = QDateTime::currentMSecsSinceEpoch() * 1'000'000;
            model.textInput(QStringLiteral("k"));
        });
        keyAt.start();
        co_await waitFor([&] { return screenShows(model, QStringLiteral("FLOODEND")); }, 10);
        const double seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
        const double cpu = cpuSeconds() - cpuBefore;
        ticker.stop();
        keyAt.stop();
        const quint64 frames = view->frameClock().frames() - framesBefore;
        const quint64 paints = view->paintCount() - paintsBefore;

        co_await waitFor([&] { return QFile::exists(keyFile) && QFile(keyFile).size() > 0; });
        QFile keyTime(keyFile);
        keyTime.open(QIODevice::ReadOnly);
        const qint64 keyReadNs = keyTime.readAll().trimmed().toLongLong();
        // The remote date is taken with a fork after the read returned: an upper bound of the key's way.
        const double keyMs = static_cast<double>(keyReadNs - keySentNs) / 1e6;

        std::sort(lateness.begin(), lateness.end());
        const double p99 = lateness.empty() ? 0 : lateness[static_cast<std::size_t>(0.99 * (lateness.size() - 1))];
        const double whole = static_cast<double>(bytes) / seconds / 1e6;
        const double alone = modelAlone(bytes);
        std::printf("whole path %.1f MB/s\n", whole);
        std::printf("model alone %.1f MB/s\n", alone);
        std::printf("ratio %.2f\n", whole / alone);
        std::printf("frames %.1f /s\n", frames / seconds);
        std::printf("paints %.1f /s\n", paints / seconds);
        std::printf("paints per frame %.2f\n", frames ? static_cast<double>(paints) / frames : 0.0);
        std::printf("cpu per 100 MB %.2f s\n", cpu / (bytes / 1e8));
        std::printf("timer lateness p99 %.1f ms (max %.1f ms, %zu ticks)\n", p99,
                    lateness.empty() ? 0 : lateness.back(), lateness.size());
        std::printf("key to shell %.1f ms\n", keyMs);
        handle->dispose();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(errorText(e)));
        co_return 1;
    }
    co_return 0;
}

// A connected shell shown in a real window of columns x rows cells on the session's backdrop.
struct ShownShell {
    std::unique_ptr<SshSftpAdapter> adapter;
    std::shared_ptr<SshTerminalHandle> handle;
    std::unique_ptr<TerminalBackdrop> window;
    TerminalView* view = nullptr;
};

QCoro::Task<std::unique_ptr<ShownShell>> showShell(QStringList a, int columns, int rows) {
    auto shown = std::make_unique<ShownShell>();
    shown->adapter = std::make_unique<SshSftpAdapter>(std::make_shared<bench::MemoryHostKeys>());
    QFile keyFile(a[3]);
    if (!keyFile.open(QIODevice::ReadOnly)) throw std::runtime_error("no key file");
    const DecryptedSecret secret{CredentialKind::privateKey, QString::fromUtf8(keyFile.readAll()), std::nullopt};
    QCoro::Task<SshConnectionResult> connecting = shown->adapter->connect(a[0], a[1].toInt(), false, secret, a[2]);
    SshConnectionResult connection = co_await std::move(connecting);
    QCoro::Task<std::unique_ptr<SshShell>> opening = shown->adapter->openShell(connection.client);
    std::unique_ptr<SshShell> shell = co_await std::move(opening);
    shown->handle = std::make_shared<SshTerminalHandle>(connection.client, connection.fingerprint, a[0], 2000,
                                                        a[1].toInt(), std::move(shell), a[2]);
    shown->window = std::make_unique<TerminalBackdrop>();
    shown->view = new TerminalView(shown->handle->terminal(), shown->handle->controller(), shown->window.get(), {},
                                   shown->handle);
    TerminalView* view = shown->view;
    view->setFontSize(13.0);
    const QSize size = view->sizeForCells(columns, rows);
    shown->window->resize(size);
    view->setGeometry(QRect(QPoint(0, 0), size));
    shown->window->show();
    shown->window->activateWindow();
    view->setFocus();
    TerminalModel& model = shown->handle->terminal();
    if (model.columns() != columns || model.rows() != rows) {
        throw std::runtime_error(
            QStringLiteral("view is %1x%2 cells").arg(model.columns()).arg(model.rows()).toStdString());
    }
    model.textInput(QStringLiteral("stty -echo; PS1='$ '\r"));
    co_await waitFor([&] { return screenShows(model, QStringLiteral("$ ")); });
    co_return shown;
}

QCoro::Task<int> runEndToEnd(QStringList a) {
    try {
        QCoro::Task<std::unique_ptr<ShownShell>> showing = showShell(a, a[4].toInt(), a[5].toInt());
        std::unique_ptr<ShownShell> shown = co_await std::move(showing);
        TerminalModel& model = shown->handle->terminal();
        QElapsedTimer t;
        t.start();
        model.textInput(a[6] + u'\r');
        // Seldom: each look reads the whole screen on the UI thread, beside the flood.
        co_await waitFor([&] { return screenShows(model, QStringLiteral("FLOODEND")); }, 20);
        std::printf("typed to marker on screen %.3f s, %llu frames, %llu paints\n", t.nsecsElapsed() / 1e9,
                    static_cast<unsigned long long>(shown->view->frameClock().frames()),
                    static_cast<unsigned long long>(shown->view->paintCount()));
        shown->handle->dispose();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(errorText(e)));
        co_return 1;
    }
    co_return 0;
}

// Notes when the view starts a paint that shows the awaited echo.
class PaintWatch : public QObject {
  public:
    explicit PaintWatch(QWidget* view) { view->installEventFilter(this); }
    std::function<bool()> shows;
    qint64 paintedAtNs = 0;
    QElapsedTimer clock;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && paintedAtNs == 0 && shows && shows()) paintedAtNs = clock.nsecsElapsed();
        return false;
    }
};

QCoro::Task<int> runKeys(QStringList a) {
    try {
        QCoro::Task<std::unique_ptr<ShownShell>> showing = showShell(a, a[4].toInt(), a[5].toInt());
        std::unique_ptr<ShownShell> shown = co_await std::move(showing);
        TerminalModel& model = shown->handle->terminal();
        // Echo on, and a prompt of its own to type after.
        model.textInput(QStringLiteral("stty echo; PS1='K> '\r"));
        co_await waitFor([&] { return screenShows(model, QStringLiteral("K> ")); });
        PaintWatch watch(shown->view);
        watch.clock.start();
        std::vector<double> ms;
        const int count = a[6].toInt();
        QString typed;
        for (int i = 0; i < count; ++i) {
            const QChar key = QChar(u'a' + i % 26);
            typed += key;
            const QString expect = QStringLiteral("K> ") + typed;
            watch.paintedAtNs = 0;
            watch.shows = [&] { return screenShows(model, expect); };
            const qint64 sent = watch.clock.nsecsElapsed();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (i % 26), Qt::NoModifier, QString(key));
            QCoreApplication::sendEvent(shown->view, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + (i % 26), Qt::NoModifier, QString(key));
            QCoreApplication::sendEvent(shown->view, &release);
            co_await waitFor([&] { return watch.paintedAtNs != 0; }, 1);
            ms.push_back(static_cast<double>(watch.paintedAtNs - sent) / 1e6);
            // A quiet moment between keys, as typing has.
            QTimer gap;
            gap.setSingleShot(true);
            gap.start(20);
            co_await gap;
            if (typed.size() >= 60) {
                model.textInput(QStringLiteral("\x15"));  // Ctrl+U: a fresh line
                typed.clear();
                co_await waitFor([&] { return !screenShows(model, QStringLiteral("K> a")); });
            }
        }
        std::sort(ms.begin(), ms.end());
        std::printf("key to glyph median %.2f ms, p90 %.2f ms, best %.2f ms (%zu keys)\n", ms[ms.size() / 2],
                    ms[static_cast<std::size_t>(0.9 * (ms.size() - 1))], ms.front(), ms.size());
        shown->handle->dispose();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(errorText(e)));
        co_return 1;
    }
    co_return 0;
}

QByteArray floodBytes(const QString& name) {
    if (name == QStringLiteral("mixed")) return bench::mixedTerminalOutput(100 * 1024 * 1024);
    QByteArray out;
    if (name == QStringLiteral("yes")) return QByteArray("y\r\n").repeated(200 * 1024 * 1024 / 3);
    out.reserve(26 * 1024 * 1024);
    for (int i = 1; i <= 3'000'000; ++i) {
        out.append(QByteArray::number(i));
        out.append("\r\n");
    }
    return out;
}

int runSplit() {
    constexpr qsizetype kPiece = 16 * 1024;
    QFile load(QStringLiteral("/proc/loadavg"));
    load.open(QIODevice::ReadOnly);
    std::printf("split: %dx%d, model best of 3, load average %s\n", kColumns, kRows,
                load.readAll().trimmed().constData());
    for (const QString& name : {QStringLiteral("mixed"), QStringLiteral("yes"), QStringLiteral("seq")}) {
        const QByteArray bytes = floodBytes(name);
        double bestModel = 0;
        for (int round = 0; round < 3; ++round) {
            TerminalModel model(kColumns, kRows, 2000);
            QElapsedTimer t;
            t.start();
            qint64 lastFrame = 0;
            for (qsizetype at = 0; at < bytes.size(); at += kPiece) {
                model.write(QByteArray::fromRawData(bytes.constData() + at, std::min(kPiece, bytes.size() - at)));
                if (t.nsecsElapsed() - lastFrame >= 16'000'000) {
                    model.takeDamage();
                    lastFrame = t.nsecsElapsed();
                }
            }
            bestModel = std::max(bestModel, bytes.size() / (t.nsecsElapsed() / 1e9) / 1e6);
        }

        // Frames: between two, the next stretch of the flood goes in (not timed), then the whole screen is
        // painted on the backdrop, as the view's frame does while every row changes.
        TerminalModel model(kColumns, kRows, 2000);
        TerminalSelection selection(model);
        TerminalBackdrop host;
        auto* view = new TerminalView(model, selection, &host);
        view->setFontSize(13.0);
        const QSize size = view->sizeForCells(kColumns, kRows);
        host.resize(size);
        view->setGeometry(QRect(QPoint(0, 0), size));
        host.show();
        QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
        std::vector<double> paintMs;
        std::vector<double> copyUs;
        const qsizetype stretch = std::max<qsizetype>(kPiece, bytes.size() / 600);
        std::vector<TerminalLine> snapshot(static_cast<std::size_t>(kRows));
        for (qsizetype at = 0; at + stretch <= bytes.size(); at += stretch) {
            model.write(QByteArray::fromRawData(bytes.constData() + at, stretch));
            model.takeDamage();
            QElapsedTimer c;
            c.start();
            for (int r = 0; r < kRows; ++r) snapshot[static_cast<std::size_t>(r)] = model.screenRow(r);
            copyUs.push_back(c.nsecsElapsed() / 1e3);
            QElapsedTimer p;
            p.start();
            host.render(&image);
            paintMs.push_back(p.nsecsElapsed() / 1e6);
        }
        std::sort(paintMs.begin(), paintMs.end());
        std::sort(copyUs.begin(), copyUs.end());
        const double paint = paintMs[paintMs.size() / 2];
        const double copy = copyUs[copyUs.size() / 2];
        // One thread: per second of flood, model time plus 60 frames' paint. Two: the model's thread alone,
        // while the UI thread's 60 frames fit in a second.
        const double frameCost = 60.0 * (paint + copy / 1000.0) / 1000.0;
        const double oneThread = bestModel * (1.0 - std::min(frameCost, 0.99));
        std::printf(
            "%-6s model alone %6.1f MB/s; frame: paint %.2f ms (p90 %.2f), row copy %.0f us; UI thread at 60 "
            "frames/s %.0f%% busy; one thread at most %.1f MB/s, two threads at most %.1f MB/s (%.2fx)\n",
            qPrintable(name), bestModel, paint, paintMs[static_cast<std::size_t>(0.9 * (paintMs.size() - 1))], copy,
            frameCost * 100, oneThread, bestModel, bestModel / oneThread);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QStringLiteral("--mixed")) {
        if (argc != 4) return 2;
        QFile out(QString::fromLocal8Bit(argv[2]));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
        out.write(bench::mixedTerminalOutput(QByteArray(argv[3]).toLongLong() * 1024 * 1024));
        return 0;
    }
    const bool windowed = mode == QStringLiteral("--e2e") || mode == QStringLiteral("--keys");
    if (!windowed) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (mode == QStringLiteral("--split")) return runSplit();
    if (windowed ? argc != 9 : argc != 7) {
        std::fprintf(stderr,
                     "usage: bench_terminal_view <host> <port> <user> <key file> <work dir> <MiB>\n"
                     "       bench_terminal_view --mixed <file> <MiB>\n"
                     "       bench_terminal_view --e2e <host> <port> <user> <key file> <columns> <rows> <command>\n"
                     "       bench_terminal_view --keys <host> <port> <user> <key file> <columns> <rows> <count>\n");
        return 2;
    }
    QStringList args;
    for (int i = windowed ? 2 : 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    int rc = 1;
    auto task = [&]() -> QCoro::Task<void> {
        QCoro::Task<int> running = mode == QStringLiteral("--e2e")    ? runEndToEnd(args)
                                   : mode == QStringLiteral("--keys") ? runKeys(args)
                                                                      : run(args);
        rc = co_await std::move(running);
        QCoreApplication::quit();
    };
    QTimer::singleShot(0, [&] { task(); });
    app.exec();
    SshClient::waitUntilAllClosed(std::chrono::seconds(5));
    return rc;
}
