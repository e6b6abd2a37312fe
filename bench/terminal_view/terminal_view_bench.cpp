// `yes` output from a live shell of an sshd through the SSH handle, the terminal model and the terminal view
// (offscreen, 200x50 cells), against the model alone on the same bytes. Prints MB/s of each and their ratio,
// frames and paints per second while output changes, CPU seconds per 100 MB, the lateness of a 16 ms timer on
// the UI thread, and how long a key typed in the middle of the flood took to reach the shell.
// bench/terminal_view/run starts the sshd, runs this and OpenSSH's ssh on the same stream.
//
// bench_terminal_view <host> <port> <user> <key file> <work dir> <MiB>

#include "app/application/sessions/ssh_terminal_handle.h"
#include "app/core/errors/virel_exception.h"
#include "app/data/adapters/ssh/ssh_sftp_adapter.h"
#include "app/features/ssh/terminal_view.h"
#include "bench/support/memory_host_keys.h"
#include "virel_terminal/src/terminal_model.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <sys/resource.h>

#include <algorithm>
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

// The same pieces the handle writes (16 KiB) into a model of the same size, nothing else.
double modelAlone(qsizetype bytes) {
    const QByteArray piece = QByteArray("y\n").repeated(8 * 1024);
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
        const int width = static_cast<int>(std::ceil(kColumns * view->cellWidth())) + TerminalView::kScrollBarWidth +
                          2 * TerminalView::kPadding;
        const int height = static_cast<int>(std::ceil(kRows * view->lineHeight()));
        window.resize(width, height);
        view->setGeometry(0, 0, width, height);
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
        const QString command =
            QStringLiteral("(yes | head -c %1; echo; echo FLOOD''END) & read -rsn1 k; date +%s%N > %2; wait\r")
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

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 7) {
        std::fprintf(stderr, "usage: bench_terminal_view <host> <port> <user> <key file> <work dir> <MiB>\n");
        return 2;
    }
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    int rc = 1;
    auto task = [&]() -> QCoro::Task<void> {
        QCoro::Task<int> running = run(args);
        rc = co_await std::move(running);
        QCoreApplication::quit();
    };
    QTimer::singleShot(0, [&] { task(); });
    app.exec();
    SshClient::waitUntilAllClosed(std::chrono::seconds(5));
    return rc;
}
