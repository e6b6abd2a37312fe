#include "app/core/clipboard/secure_clipboard.h"

#include "app/core/errors/virel_exception.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <cstdint>
#include <optional>

namespace virel {
namespace {

// Each copy and each clear starts a new generation; a scheduled expiry of an older one does nothing.
std::uint64_t generation = 0;
std::optional<QString> lastCopied;
bool quitHookInstalled = false;
SecureClipboard::Scheduler scheduler;

void schedule(std::chrono::milliseconds delay, std::function<void()> callback) {
    if (scheduler) {
        scheduler(delay, std::move(callback));
    } else {
        QTimer::singleShot(delay, QCoreApplication::instance(), std::move(callback));
    }
}

// Clears the clipboard only while it still holds this text; reading or writing failures are ignored.
void clearText(const QString& text) {
    try {
        if (QClipboard* clipboard = QGuiApplication::clipboard(); clipboard && clipboard->text() == text) {
            clipboard->setText(QString());
        }
    } catch (...) {
    }
    if (lastCopied == text) lastCopied.reset();
}

void installQuitHook() {
    if (quitHookInstalled || !QCoreApplication::instance()) return;
    quitHookInstalled = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     [] { SecureClipboard::clearPendingNow(); });
}

}  // namespace

QCoro::Task<void> SecureClipboard::copyWithTtl(QString text, std::chrono::milliseconds ttl) {
    // The pending secret goes first: a copy that then fails must not leave it on the clipboard without a timer.
    clearPendingNow();
    QClipboard* clipboard =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard) throw StateError(QStringLiteral("Clipboard not available"));
    lastCopied = text;
    clipboard->setText(text);
    // QClipboard reports no failure of its own: read back to know whether the text really is there.
    if (clipboard->text() != text) {
        clearPendingNow();
        throw StateError(QStringLiteral("Clipboard write failed"));
    }
    installQuitHook();

    const std::uint64_t copied = ++generation;
    schedule(ttl, [copied, text] {
        if (copied == generation && lastCopied == text) clearText(text);
    });
    co_return;
}

void SecureClipboard::setScheduler(Scheduler replacement) { scheduler = std::move(replacement); }

void SecureClipboard::clearPendingNow() {
    ++generation;
    const std::optional<QString> text = std::exchange(lastCopied, std::nullopt);
    if (text) clearText(*text);
}

QCoro::Task<void> SecureClipboard::clearPending() {
    clearPendingNow();
    co_return;
}

}  // namespace virel
