#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <vector>

namespace virel {

enum class LogLevel { info, warning, error };

struct LogEntry {
    LogLevel level;
    QString message;  // redacted
    QString error;    // redacted text form of the error (error entries only)
    QString stack;
};

// One logger for the whole program. Every message, and the error's text, passes redact() first.
void logInfo(const QString& message);
void logWarn(const QString& message);
void logError(const QString& message, const QString& error, const QString& stack = {});
void logError(const QString& message, const std::exception& error, const QString& stack = {});

// The newest entries (at most a few hundred), oldest first. Nothing in the program reads them back; tests do.
std::vector<LogEntry> logHistory();
void clearLogHistory();

// A stack trace of the calling thread, one frame per line.
QString currentStackTrace();

}  // namespace virel
