/*
 * Turns log calls into entries, prints each to stderr through spdlog and keeps the newest ones in
 * memory. The log functions redact the message and the error text, then pass a LogEntry to the
 * single Logger, whose write does both outputs. The history is shared between threads under the
 * logger's mutex; the spdlog sink has its own lock.
 */
#include "app/core/logging/virel_logger.h"

#include "app/core/errors/virel_exception.h"
#include "app/core/logging/redact.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <execinfo.h>

#include <cstdlib>
#include <deque>
#include <mutex>

namespace virel {
namespace {

constexpr std::size_t kHistoryLimit = 500;

struct Logger {
    std::shared_ptr<spdlog::logger> sink = spdlog::stderr_color_mt("virel");
    std::mutex mutex;
    std::deque<LogEntry> history;

    // Prints before taking the lock, so slow terminal output does not hold up readers of the
    // history. Two threads may therefore be stored in another order than they were printed.
    void write(LogEntry entry) {
        const std::string message = entry.message.toStdString();
        // Messages are always arguments, never the format string: a "{" in a message must not throw.
        switch (entry.level) {
            case LogLevel::info:
                sink->info("{}", message);
                break;
            case LogLevel::warning:
                sink->warn("{}", message);
                break;
            case LogLevel::error:
                if (entry.stack.isEmpty())
                    sink->error("{}: {}", message, entry.error.toStdString());
                else
                    sink->error("{}: {}\n{}", message, entry.error.toStdString(), entry.stack.toStdString());
                break;
        }
        std::lock_guard lock(mutex);
        // The entry is moved only here, after the switch has read its fields. With 500 entries
        // stored, one more makes 501 and the oldest is dropped.
        history.push_back(std::move(entry));
        while (history.size() > kHistoryLimit) history.pop_front();
    }
};

Logger& logger() {
    // Never destroyed: threads still ending while the process exits (a closing connection or database worker)
    // may log after the static destructors have run.
    static auto* instance = new Logger();
    return *instance;
}

}  // namespace

void logInfo(const QString& message) { logger().write({LogLevel::info, redact(message), {}, {}}); }

void logWarn(const QString& message) { logger().write({LogLevel::warning, redact(message), {}, {}}); }

void logError(const QString& message, const QString& error, const QString& stack) {
    logger().write({LogLevel::error, redact(message), redact(error), stack});
}

void logError(const QString& message, const std::exception& error, const QString& stack) {
    logError(message, errorText(error), stack);
}

// Returns a copy made under the lock, so the caller can walk through it while other threads go on
// logging.
std::vector<LogEntry> logHistory() {
    auto& l = logger();
    std::lock_guard lock(l.mutex);
    return {l.history.begin(), l.history.end()};
}

void clearLogHistory() {
    auto& l = logger();
    std::lock_guard lock(l.mutex);
    l.history.clear();
}

QString currentStackTrace() {
    void* frames[64];
    const int n = backtrace(frames, 64);
    char** names = backtrace_symbols(frames, n);
    QStringList lines;
    // Starts at 1 to leave out this function's own frame. When backtrace_symbols cannot allocate
    // its table, each frame becomes "?".
    for (int i = 1; i < n; ++i) lines << QString::fromLocal8Bit(names ? names[i] : "?");
    // The names share one block with the table, so this single free releases them all.
    std::free(names);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace virel
