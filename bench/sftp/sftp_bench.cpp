// Downloads and uploads one file through SshSftpAdapter and prints the throughput of each, for bench/sftp/run,
// which runs OpenSSH's sftp on the same file and server and prints the ratios.
//
// bench_sftp <host> <port> <user> <key file> <remote file> <local target> <local source> <remote target> <runs>

#include "app/data/adapters/ssh/sftp_byte_streams.h"
#include "app/data/adapters/ssh/ssh_sftp_adapter.h"
#include "bench/support/memory_host_keys.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <cstdio>

namespace {

using namespace virel;

// The list holds the arguments without the program name, so a[0] is the host and a[8] the number
// of runs. The result becomes the exit status: 2 when the key file or a local file cannot be
// opened, 1 when something throws, 0 after all runs.
QCoro::Task<int> run(QStringList a) {
    auto keys = std::make_shared<bench::MemoryHostKeys>();
    SshSftpAdapter adapter(keys);
    QFile keyFile(a[3]);
    if (!keyFile.open(QIODevice::ReadOnly)) co_return 2;
    const DecryptedSecret secret{CredentialKind::privateKey, QString::fromUtf8(keyFile.readAll()), std::nullopt};
    // toInt gives 0 for text that is not a number; the loop is then skipped and both results print
    // as 0.0.
    const int runs = a[8].toInt();
    try {
        QCoro::Task<SshConnectionResult> connecting = adapter.connect(a[0], a[1].toInt(), false, secret, a[2]);
        SshConnectionResult connection = co_await std::move(connecting);
        QCoro::Task<std::shared_ptr<SftpChannel>> opening = SftpChannel::open(connection.client);
        std::shared_ptr<SftpChannel> sftp = co_await std::move(opening);
        double bestDown = 0, bestUp = 0;
        for (int i = 0; i < runs; ++i) {
            QFile target(a[5]);
            if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate)) co_return 2;
            auto task = SftpTransferTask::create(SftpTransferKind::download, QStringLiteral("bench"), a[4]);
            QElapsedTimer t;
            // A QCoro task starts running when the coroutine is called, not when it is awaited, so
            // the clock has to start before download is called.
            t.start();
            QCoro::Task<void> down = adapter.download(sftp, a[4], sinkToDevice(target), {}, task);
            co_await std::move(down);
            // Closing flushes what QFile still buffers, so the time read on the next line includes
            // handing the last bytes to the system.
            target.close();
            const double seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
            // Decimal megabytes, not MiB: 250,000,000 bytes in 2 s give 125 MB/s. Keeping the best
            // run leaves out runs slowed by other load.
            bestDown = std::max(bestDown, static_cast<double>(task->bytesDone) / seconds / 1e6);

            QFile source(a[6]);
            if (!source.open(QIODevice::ReadOnly)) co_return 2;
            auto up = SftpTransferTask::create(SftpTransferKind::upload, QStringLiteral("bench"), a[7]);
            // Restarted only after the source is open and the task made, so neither counts as
            // upload time. The download's seconds were already stored above.
            t.restart();
            QCoro::Task<void> upload = adapter.upload(sftp, a[7], sourceFromDevice(source), {}, up, source.size());
            co_await std::move(upload);
            const double upSeconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
            bestUp = std::max(bestUp, static_cast<double>(up->bytesDone) / upSeconds / 1e6);
            std::printf("run %d: download %.1f MB/s, upload %.1f MB/s\n", i + 1,
                        static_cast<double>(task->bytesDone) / seconds / 1e6,
                        static_cast<double>(up->bytesDone) / upSeconds / 1e6);
        }
        std::printf("adapter download %.1f\nadapter upload %.1f\n", bestDown, bestUp);
        connection.client->close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(errorText(e)));
        co_return 1;
    }
    co_return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Drops the program name, which is why nine arguments are expected and the host has index 0.
    QStringList args = app.arguments().mid(1);
    if (args.size() != 9) {
        std::fprintf(stderr,
                     "usage: bench_sftp host port user keyfile remote local-target local-source remote-target runs\n");
        return 2;
    }
    int status = 1;
    // Started from the event loop, not before it: run can finish without suspending, as when the
    // key file does not open, and a quit() called before exec() would have no effect and leave the
    // loop running.
    QTimer::singleShot(0, [&] {
        // The lambda captures nothing, because the lambda object is gone once the coroutine first
        // suspends, and its captures with it. Parameters live in the coroutine's frame, and out
        // refers to status, which main keeps until after the loop.
        [](QStringList a, int& out) -> QCoro::Task<void> {
            QCoro::Task<int> work = run(std::move(a));
            out = co_await std::move(work);
            QCoreApplication::quit();
        }(args, status);
    });
    app.exec();
    SshClient::waitUntilAllClosed(std::chrono::seconds(5));
    return status;
}
