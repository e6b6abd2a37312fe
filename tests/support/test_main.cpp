#include "tests/support/test_application.h"

#include "app/core/async/cpu_pool.h"
#include "app/core/async/qt_thread_exit.h"
#include "app/core/async/worker.h"

#include <QCoreApplication>
#if VIREL_TEST_APPLICATION >= 1
#include <QGuiApplication>
#endif
#if VIREL_TEST_APPLICATION >= 2
#include <QApplication>
#endif

#include <gtest/gtest.h>

#include <memory>

// One main for every test executable, built once for each kind of application: tests that show no window run
// under a QCoreApplication (1: a QGuiApplication, for the clipboard or fonts; 2: a QApplication, for widgets).
int main(int argc, char** argv) {
    // Screens are tested offscreen unless the caller asked for a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QCoreApplication> app;
    if (virelTestCreateApplication) {
        app.reset(virelTestCreateApplication(argc, argv));
    } else {
#if VIREL_TEST_APPLICATION == 2
        app = std::make_unique<QApplication>(argc, argv);
#elif VIREL_TEST_APPLICATION == 1
        app = std::make_unique<QGuiApplication>(argc, argv);
#else
        app = std::make_unique<QCoreApplication>(argc, argv);
#endif
    }
    const int result = RUN_ALL_TESTS();
    // Threads cut off at exit would leave their libraries' per-thread state behind (LeakSanitizer sees it).
    virel::Worker::joinClosed(std::chrono::seconds(10));
    virel::CpuPool::joinAll(std::chrono::seconds(10));
    app.reset();  // waits for Qt's pool; its threads and Qt's HTTP threads may still be ending
    virel::waitForQtWorkerThreadsToEnd(std::chrono::seconds(10));
    return result;
}
