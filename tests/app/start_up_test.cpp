/*
 * Checks what happens to failures at run time: an exception thrown in an event handler ends as one
 * redacted log entry, and Qt's own warnings reach the same log. Both tests clear the log history
 * first, so that they judge only their own entries.
 */
#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"
#include "app/main.h"
#include "tests/support/test_application.h"

#include <QCoreApplication>
#include <QEvent>
#include <QResizeEvent>
#include <QWidget>

#include <gtest/gtest.h>

QCoreApplication* virelTestCreateApplication(int& argc, char** argv) { return new virel::VirelApplication(argc, argv); }

namespace virel {
namespace {

class ThrowingWidget : public QWidget {
  protected:
    void resizeEvent(QResizeEvent*) override {
        throw VirelException(QStringLiteral("layout broke with password=hunter2"), QStringLiteral("x"));
    }
};

TEST(StartUp, AnExceptionInAnEventHandlerIsLoggedOnceRedactedAndTheProgramGoesOn) {
    clearLogHistory();
    ThrowingWidget w;
    // The widget is never shown, so Qt holds back the events of these two resizes; the event sent
    // directly below accounts for the single error.
    w.resize(10, 10);
    w.resize(30, 30);
    QCoreApplication::sendPostedEvents();
    QResizeEvent e(QSize(40, 40), QSize(30, 30));
    QCoreApplication::sendEvent(&w, &e);
    std::vector<LogEntry> errors;
    for (const auto& entry : logHistory())
        if (entry.level == LogLevel::error) errors.push_back(entry);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, "VirelError");
    EXPECT_EQ(errors[0].error, "VirelException(x): layout broke with password:***");
    EXPECT_FALSE(errors[0].stack.isEmpty());
    // The event loop still runs.
    bool ran = false;
    // A queued call runs only when events are processed, so it proves that dispatching survived
    // the exception.
    QMetaObject::invokeMethod(
        qApp, [&] { ran = true; }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}

TEST(StartUp, QtWarningsReachTheLog) {
    routeQtMessagesToLog();
    clearLogHistory();
    qWarning("something odd token=abc");
    const auto h = logHistory();
    ASSERT_FALSE(h.empty());
    EXPECT_EQ(h.back().level, LogLevel::warning);
    EXPECT_EQ(h.back().message, "something odd token:***");
    // The message handler is process-wide; null restores Qt's default for later tests.
    qInstallMessageHandler(nullptr);
}

}  // namespace
}  // namespace virel
