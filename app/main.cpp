#include "app/main.h"

#include "app/app.h"
#include "app/core/di/provider_container.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"

#include <QtGlobal>

#include <cstdio>
#include <exception>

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

int runApplication(int argc, char** argv) {
    setApplicationIdentity();
    VirelApplication app(argc, argv);
    routeQtMessagesToLog();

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
    return code;
}

}  // namespace
}  // namespace virel

extern "C" int virel_app_main(int argc, char** argv) {
    try {
        return virel::runApplication(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "virel: %s\n", virel::errorText(e).toLocal8Bit().constData());
        return 1;
    }
}
