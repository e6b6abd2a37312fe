#include "app/core/async/qt_thread_exit.h"

#include <QDir>
#include <QFile>

#include <thread>

namespace virel {

int qtWorkerThreadCount() {
    // The names Qt gives these threads, cut to the 15 characters the kernel keeps.
    static const QByteArray kNames[] = {QByteArrayLiteral("QNetworkAccessM"), QByteArrayLiteral("Thread (pooled)")};
    const QString tasks = QStringLiteral("/proc/self/task");
    int count = 0;
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + QLatin1Char('/') + task + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly)) continue;  // the thread ended meanwhile
        const QByteArray name = comm.readAll().trimmed();
        for (const QByteArray& known : kNames) count += name == known ? 1 : 0;
    }
    return count;
}

bool waitForQtWorkerThreadsToEnd(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (qtWorkerThreadCount() == 0) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Nothing signals the very end of a detached thread; its last steps take microseconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace virel
