// The SFTP screen over a live session, for bench/sftp/run: how long a large folder takes from the start of its
// listing to the first painted frame of the sorted list, and how the window fares while the session's queue
// downloads a large file (the longest gap between two ticks of a 10 ms timer, the growth of resident memory).
//
// bench_sftp_list <host> <port> <user> <key file> <folder> <runs> <remote file> <local target>

#include "app/application/sessions/live_session.h"
#include "app/application/sessions/sftp_session_handle.h"
#include "app/application/sessions/sftp_transfer_queue.h"
#include "app/core/async/promise_job.h"
#include "app/core/di/provider_container.h"
#include "app/data/adapters/ssh/ssh_adapter_provider.h"
#include "app/features/sftp/sftp_entry_list.h"
#include "app/features/sftp/sftp_session_view.h"
#include "bench/support/memory_host_keys.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTimer>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <cstdio>
#include <functional>

namespace {

using namespace virel;

// Resident memory now, in KiB.
qint64 residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Notes the time of the list's first paint once the listing has arrived.
class FirstFrame : public QObject {
  public:
    FirstFrame(SftpSessionView* view) : view_(view) { view->list()->viewport()->installEventFilter(this); }
    bool painted = false;
    qint64 ns = 0;
    QElapsedTimer clock;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted && !view_->isLoading() && !view_->visible().isEmpty()) {
            painted = true;
            ns = clock.nsecsElapsed();
        }
        return false;
    }

  private:
    SftpSessionView* view_;
};

// The condition by value: a reference would name the temporary std::function of the call, gone at the first
// suspension, and the next test of it threw bad_function_call.
QCoro::Task<void> until(std::function<bool()> done) {
    while (!done()) {
        QCoro::Task<void> turn = QCoro::sleepFor(std::chrono::milliseconds(1));
        co_await std::move(turn);
    }
}

QCoro::Task<int> run(QStringList a) {
    auto keys = std::make_shared<bench::MemoryHostKeys>();
    auto adapter = std::make_shared<SshSftpAdapter>(keys);
    QFile keyFile(a[3]);
    if (!keyFile.open(QIODevice::ReadOnly)) co_return 2;
    const DecryptedSecret secret{CredentialKind::privateKey, QString::fromUtf8(keyFile.readAll()), std::nullopt};
    const int runs = a[5].toInt();
    try {
        QCoro::Task<SshConnectionResult> connecting = adapter->connect(a[0], a[1].toInt(), false, secret, a[2]);
        SshConnectionResult connection = co_await std::move(connecting);
        QCoro::Task<std::shared_ptr<SftpChannel>> opening = SftpChannel::open(connection.client);
        std::shared_ptr<SftpChannel> sftp = co_await std::move(opening);
        auto handle = std::make_shared<SftpSessionHandle>(connection.client, sftp);
        auto session = std::make_shared<LiveSession>();
        session->id = QStringLiteral("bench");
        session->kind = SessionKind::sftp;
        session->status = LiveSessionStatus::ready;
        session->handle = handle;
        ProviderContainer container;
        container.set(sshAdapterProvider, detail::readyFuture(adapter));

        double best = 0;
        for (int i = 0; i < runs; ++i) {
            handle->cwd = a[4];
            auto view = std::make_unique<SftpSessionView>(container, session);
            view->resize(1000, 700);
            FirstFrame frame(view.get());
            frame.clock.start();
            view->show();
            QCoro::Task<void> painting = until([&] { return frame.painted; });
            co_await std::move(painting);
            const double ms = static_cast<double>(frame.ns) / 1e6;
            std::printf("run %d: %lld entries listed and painted in %.1f ms\n", i + 1,
                        static_cast<long long>(view->entries().size()), ms);
            best = i == 0 ? ms : std::min(best, ms);
        }
        std::printf("list ms %.1f\n", best);

        // The download through the session's queue, with the screen shown and repainting its chip.
        handle->cwd = a[4];
        auto view = std::make_unique<SftpSessionView>(container, session);
        view->resize(1000, 700);
        view->show();
        const std::shared_ptr<SftpTransferQueue> queue = handle->transfers();
        if (queue->addDownload(QStringLiteral("large"), a[6], a[7], adapter)) co_return 3;
        const std::shared_ptr<SftpTransferTask> task = queue->tasks().constLast();
        QElapsedTimer gapClock;
        qint64 last = 0;
        qint64 longestGap = 0;
        const qint64 baseline = residentKiB();
        qint64 peak = baseline;
        QTimer ticker;
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = gapClock.nsecsElapsed();
            longestGap = std::max(longestGap, now - last);
            last = now;
            peak = std::max(peak, residentKiB());
        });
        gapClock.start();
        ticker.start();
        QElapsedTimer took;
        took.start();
        queue->pump();
        QCoro::Task<void> downloading = until(
            [&] { return task->status != SftpTransferStatus::queued && task->status != SftpTransferStatus::running; });
        co_await std::move(downloading);
        ticker.stop();
        if (task->status != SftpTransferStatus::done) co_return 4;
        const double seconds = static_cast<double>(took.nsecsElapsed()) / 1e9;
        std::printf("download MB/s %.1f\n", static_cast<double>(task->bytesDone) / seconds / 1e6);
        std::printf("timer gap ms %.1f\n", static_cast<double>(longestGap) / 1e6);
        std::printf("rss growth MiB %.1f\n", static_cast<double>(peak - baseline) / 1024.0);
        view.reset();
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
    QStringList args = app.arguments().mid(1);
    if (args.size() != 8) {
        std::fprintf(stderr, "usage: bench_sftp_list host port user keyfile folder runs remote-file local-target\n");
        return 2;
    }
    int status = 1;
    QTimer::singleShot(0, [&] {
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
