#include "app/main.h"

#include "app/app.h"
#include "app/core/async/cpu_pool.h"
#include "app/core/async/qt_thread_exit.h"
#include "app/core/async/worker.h"
#include "app/core/di/provider_container.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/http/secure_http.h"
#include "app/core/logging/virel_logger.h"
#include "app/core/settings/screenshot_protection.h"
#include "app/data/adapters/db/db_worker_connection.h"
#include "app/data/adapters/ssh/ssh_client.h"

#include <QSocketNotifier>
#include <QtGlobal>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>

namespace virel {

VirelApplication::VirelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VirelApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const VirelError& e) {
        logError(QStringLiteral("VirelError"), e.text(), currentStackTrace());
    } catch (const std::exception& e) {
        logError(QStringLiteral("Exception"), QString::fromUtf8(e.what()), currentStackTrace());
    } catch (...) {
        logError(QStringLiteral("Exception"), QStringLiteral("unknown exception"), currentStackTrace());
    }
    return false;
}

void setApplicationIdentity() {
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
}

void routeQtMessagesToLog() {
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        switch (type) {
            case QtDebugMsg:
            case QtInfoMsg:
                logInfo(message);
                break;
            case QtWarningMsg:
                logWarn(message);
                break;
            case QtCriticalMsg:
            case QtFatalMsg:
                logError(QStringLiteral("Qt"), message);
                break;
        }
    });
}

namespace {

int quitSignalPipe[2] = {-1, -1};

extern "C" void onQuitSignal(int sig) {
    // Only async-signal-safe work here: one byte into the pipe; the event loop does the rest.
    const char byte = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(quitSignalPipe[1], &byte, 1);
}

// SIGTERM, SIGINT and SIGHUP end the run through the normal quit path: the event loop returns, the providers
// are disposed and the database makes its last seal, instead of the process dying with the vault in plain text.
// The handler is reset on first use, so a second signal ends a quit that hangs the default way.
class QuitOnSignals {
  public:
    QuitOnSignals() {
        if (::pipe2(quitSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            logWarn(QStringLiteral("cannot watch for quit signals"));
            return;
        }
        notifier_ = std::make_unique<QSocketNotifier>(quitSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [] {
            char byte = 0;
            while (::read(quitSignalPipe[0], &byte, 1) == 1) {
                logInfo(QStringLiteral("quitting on signal %1").arg(static_cast<int>(byte)));
            }
            QCoreApplication::quit();
        });
        struct sigaction action {};
        action.sa_handler = onQuitSignal;
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (int sig : kSignals) ::sigaction(sig, &action, nullptr);
    }
    ~QuitOnSignals() {
        for (int sig : kSignals) ::signal(sig, SIG_DFL);
        notifier_.reset();
        for (int& fd : quitSignalPipe) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    }
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

  private:
    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
    std::unique_ptr<QSocketNotifier> notifier_;
};

int runApplication(int argc, char** argv) {
    setApplicationIdentity();
    VirelApplication app(argc, argv);
    // A build whose cloud address is not https stops here, before any window shows: the StateError reaches
    // virel_app_main, which prints it and ends with exit code 1.
    SecureHttp::assertCloudTransportSafe();
    QCoro::waitFor(applyScreenshotProtection(true));
    routeQtMessagesToLog();
    // Declared before the container, so the handlers stay until its disposal (the last seal) has ended.
    QuitOnSignals quitOnSignals;

    ProviderContainer container;
    int code = 0;
    {
        VirelApp root(container);
        root.resize(1280, 720);
        root.move(10, 10);
        root.show();
        code = app.exec();
    }
    container.dispose();
    // Connections closed by the disposal free their sessions on their own threads; the process must not unload
    // the libraries under them.
    SshClient::waitUntilAllClosed(std::chrono::seconds(3));
    DbWorkerConnection::waitUntilAllClosed(std::chrono::seconds(3));
    // And every worker and pool thread has ended before the libraries it used are torn down.
    Worker::joinClosed(std::chrono::seconds(3));
    CpuPool::joinAll(std::chrono::seconds(3));
    return code;
}

}  // namespace
}  // namespace virel

extern "C" int virel_app_main(int argc, char** argv) {
    try {
        const int code = virel::runApplication(argc, argv);
        // The application object is gone: Qt's own threads were told to end, and may still be ending.
        virel::waitForQtWorkerThreadsToEnd(std::chrono::seconds(3));
        return code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "virel: %s\n", virel::errorText(e).toLocal8Bit().constData());
        return 1;
    }
}
