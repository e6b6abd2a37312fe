#pragma once

#include <QApplication>

// The one entry point of the application module: the runner hands over the command-line arguments as UTF-8
// (they are not read) and returns what this returns.
extern "C" __attribute__((visibility("default"))) int virel_app_main(int argc, char** argv);

namespace virel {

// Logs an exception that escapes any event handler once (fixed message, error text, stack) and keeps running.
class VirelApplication : public QApplication {
  public:
    VirelApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Application name and organisation that fix the application-support folder.
void setApplicationIdentity();

// Sends Qt's own warnings and errors to the program's logger.
void routeQtMessagesToLog();

}  // namespace virel
