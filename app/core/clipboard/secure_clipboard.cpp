#include "app/core/clipboard/secure_clipboard.h"

#include "app/core/errors/virel_exception.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <optional>

namespace virel {
namespace {

QPointer<QTimer> pendingTimer;
std::optional<QString> lastCopied;
bool quitHookInstalled = false;
SecureClipboard::DelayedCall installedDelayedCall;
// Raised by every copy and clear: an expiry scheduled through an installed call (which cannot be cancelled)
// finds a newer number and does nothing.
quint64 generation = 0;

void cancelTimer() {
    ++generation;
    if (pendingTimer) {
        pendingTimer->stop();
        pendingTimer->deleteLater();
    }
    pendingTimer = nullptr;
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

    if (installedDelayedCall) {
        // The callback carries the copy's number, not the secret: the text stays in lastCopied alone.
        installedDelayedCall(ttl, [copied = generation] {
            if (copied == generation && lastCopied) clearText(*lastCopied);
        });
        co_return;
    }
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, text] {
        if (pendingTimer == timer) pendingTimer = nullptr;
        timer->deleteLater();
        if (lastCopied == text) clearText(text);
    });
    pendingTimer = timer;
    timer->start(ttl);
    co_return;
}

void SecureClipboard::clearPendingNow() {
    cancelTimer();
    const std::optional<QString> text = std::exchange(lastCopied, std::nullopt);
    if (text) clearText(*text);
}

void SecureClipboard::setDelayedCall(DelayedCall delayedCall) {
    clearPendingNow();
    installedDelayedCall = std::move(delayedCall);
}

QCoro::Task<void> SecureClipboard::clearPending() {
    clearPendingNow();
    co_return;
}

}  // namespace virel
