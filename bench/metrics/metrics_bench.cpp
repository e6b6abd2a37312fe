// Host-metrics probes through HostMetricsCollector, and the shell's echo time with and without probes beside it
// on the same connection, for bench/metrics/run, which runs the same probe through OpenSSH's ssh over a
// multiplexed master connection and prints the ratios.
//
// bench_metrics command                                      prints the probe's remote command
// bench_metrics probes <host> <port> <user> <key file> <n>   prints "probe <seconds>" per probe
// bench_metrics echo <host> <port> <user> <key file> <seconds> <poll ms>
//     prints "echo <seconds>" per key typed at the shell's prompt until its echo came back, for that long; with
//     poll ms above 0 a probe runs at once and then every poll ms on the same connection, as the side panel
//     polls.

#include "app/application/metrics/host_metrics_collector.h"
#include "app/application/metrics/host_metrics_probe.h"
#include "app/data/adapters/ssh/ssh_sftp_adapter.h"
#include "bench/support/memory_host_keys.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPromise>
#include <QTimer>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <array>
#include <cstdio>

namespace {

using namespace virel;

QCoro::Task<SshConnectionResult> connectTo(SshSftpAdapter& adapter, const QStringList& a) {
    QFile keyFile(a[4]);
    if (!keyFile.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the key");
    const DecryptedSecret secret{CredentialKind::privateKey, QString::fromUtf8(keyFile.readAll()), std::nullopt};
    QCoro::Task<SshConnectionResult> connecting = adapter.connect(a[1], a[2].toInt(), false, secret, a[3]);
    co_return co_await std::move(connecting);
}

QCoro::Task<void> probes(const QStringList& a) {
    SshSftpAdapter adapter(std::make_shared<bench::MemoryHostKeys>());
    QCoro::Task<SshConnectionResult> connecting = connectTo(adapter, a);
    const SshConnectionResult r = co_await std::move(connecting);
    HostMetricsCollector collector(r.client);
    for (int i = 0; i < a[5].toInt(); ++i) {
        QElapsedTimer t;
        t.start();
        const std::optional<HostMetrics> sample = co_await collector.collect();
        if (!sample || sample->memTotalKb <= 0) throw std::runtime_error("the probe gave no sample");
        std::printf("probe %.6f\n", static_cast<double>(t.nsecsElapsed()) / 1e9);
    }
    r.client->close();
}

// Waits until the shell's output since `seen` was last cleared holds the text. The text is taken by value: a
// reference would outlive the caller's temporary once the coroutine first suspends.
QCoro::Task<void> outputWith(SshShell& shell, const QByteArray& seen, QByteArray text) {
    while (!seen.contains(text)) {
        auto arrived = std::make_shared<QPromise<void>>();
        arrived->start();
        QMetaObject::Connection c = QObject::connect(&shell, &SshShell::stdoutReceived, [arrived](const QByteArray&) {
            if (!arrived->future().isFinished()) arrived->finish();
        });
        QFuture<void> next = arrived->future();
        co_await next;
        QObject::disconnect(c);
    }
}

// Types one key and waits for the shell to show what it answers with.
QCoro::Task<void> keystroke(SshShell& shell, QByteArray& seen, QByteArray key, QByteArray answer) {
    seen.clear();
    QFuture<void> typed = shell.write(std::move(key));
    co_await typed;
    QCoro::Task<void> shown = outputWith(shell, seen, std::move(answer));
    co_await std::move(shown);
}

// A key typed at the shell's prompt and its echo: a letter comes back as itself, the erase (DEL) that follows
// it as a backspace, so the line stays empty however long the run.
constexpr char kErase = '\x7f';
const QByteArray kBackspace("\b");

QCoro::Task<void> echoes(const QStringList& a) {
    SshSftpAdapter adapter(std::make_shared<bench::MemoryHostKeys>());
    QCoro::Task<SshConnectionResult> connecting = connectTo(adapter, a);
    const SshConnectionResult r = co_await std::move(connecting);
    QCoro::Task<std::unique_ptr<SshShell>> opening = adapter.openShell(r.client);
    std::unique_ptr<SshShell> shell = co_await std::move(opening);
    QByteArray seen;
    QObject::connect(shell.get(), &SshShell::stdoutReceived, [&seen](const QByteArray& bytes) { seen += bytes; });
    // An empty prompt, so that nothing but the echo follows a key. The typed line is echoed as typed: only the
    // command's output holds "ready-42".
    QFuture<void> quiet = shell->write("PS1=; echo ready-$((6*7))\n");
    co_await quiet;
    QCoro::Task<void> ready = outputWith(*shell, seen, "ready-42");
    co_await std::move(ready);
    // Once the shell echoed a key at its new prompt, everything it printed before has arrived.
    QCoro::Task<void> warmUp = keystroke(*shell, seen, "x", "x");
    co_await std::move(warmUp);
    QCoro::Task<void> erased = keystroke(*shell, seen, QByteArray(1, kErase), kBackspace);
    co_await std::move(erased);

    // The side panel's polling: one probe at once, then one every poll ms.
    HostMetricsCollector collector(r.client);
    auto probeCounts = std::make_shared<std::array<int, 3>>();  // started, with a sample, failed
    const auto probeOnce = [&collector, probeCounts] {
        ++(*probeCounts)[0];
        [](HostMetricsCollector& c, std::shared_ptr<std::array<int, 3>> counts) -> QCoro::Task<void> {
            try {
                QCoro::Task<std::optional<HostMetrics>> collecting = c.collect();
                if (co_await std::move(collecting)) ++(*counts)[1];
            } catch (const std::exception& e) {
                ++(*counts)[2];
                std::fprintf(stderr, "probe failed: %s\n", e.what());
            }
        }(collector, probeCounts);
    };
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, probeOnce);
    const int pollMs = a[6].toInt();
    if (pollMs > 0) {
        probeOnce();
        poll.start(pollMs);
    }

    QElapsedTimer total;
    total.start();
    const qint64 limit = static_cast<qint64>(a[5].toDouble() * 1e9);
    for (int i = 0; total.nsecsElapsed() < limit; ++i) {
        const QByteArray letter(1, static_cast<char>('a' + i % 26));
        QElapsedTimer t;
        t.start();
        QCoro::Task<void> echoed = keystroke(*shell, seen, letter, letter);
        co_await std::move(echoed);
        std::printf("echo %.6f\n", static_cast<double>(t.nsecsElapsed()) / 1e9);
        QCoro::Task<void> erasing = keystroke(*shell, seen, QByteArray(1, kErase), kBackspace);
        co_await std::move(erasing);
    }
    poll.stop();
    std::fprintf(stderr, "probes meanwhile: %d started, %d with a sample, %d failed\n", (*probeCounts)[0],
                 (*probeCounts)[1], (*probeCounts)[2]);
    shell->close();
    r.client->close();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments().mid(1);
    if (a.value(0) == QLatin1String("command")) {
        std::printf("%s\n", virel::hostMetricsCommand().constData());
        return 0;
    }
    if (a.size() < 6) {
        std::fprintf(stderr, "usage: see metrics_bench.cpp\n");
        return 2;
    }
    int rc = 0;
    QTimer::singleShot(0, [&] {
        [](const QStringList& args, int& code) -> QCoro::Task<void> {
            try {
                if (args[0] == QLatin1String("probes")) {
                    co_await probes(args);
                } else {
                    co_await echoes(args);
                }
            } catch (const std::exception& e) {
                std::fprintf(stderr, "failed: %s\n", e.what());
                code = 1;
            }
            SshClient::waitUntilAllClosed(std::chrono::seconds(10));
            QCoreApplication::exit(code);
        }(a, rc);
    });
    app.exec();
    return rc;
}
