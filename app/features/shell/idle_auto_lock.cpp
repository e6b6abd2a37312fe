/*
 * Locks the vault after a spell without input. An event filter on the whole application, the
 * unlock notification and the return to the foreground each call bump, while a repeating timer
 * calls tick, which compares the time since the last activity with the minutes in the settings and
 * awaits the locker once the limit is reached. Quitting the application also seals the database.
 */
#include "app/features/shell/idle_auto_lock.h"

#include "app/application/lock/vault_locker.h"
#include "app/application/vault/vault_providers.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"
#include "app/core/settings/settings_providers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>

#include <exception>

namespace virel {

IdleAutoLock::IdleAutoLock(ProviderContainer& container, QWidget* window, IdleAutoLockOptions options)
    : QObject(window), container_(container), window_(window), now_(std::move(options.now)) {
    bump();
    QCoreApplication::instance()->installEventFilter(this);
    // An unlock starts a fresh idle period, so time spent on the locked screen does not count
    // against it.
    container_.listen(vaultUnlockedProvider, this, [this] {
        if (container_.read(vaultUnlockedProvider)) bump();
    });
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) bump();
        });
    }
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            [this] { container_.read(vaultLockerProvider)->sealDatabaseAtRest(); });
    // With an interval of zero or less no timer runs, and tick happens only when something else
    // calls it.
    if (options.tickInterval.count() > 0) {
        connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        timer_.start(options.tickInterval);
    }
}

IdleAutoLock::~IdleAutoLock() {
    // The application object may already be gone at this point, and instance() then returns null.
    if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool IdleAutoLock::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
        case QEvent::Wheel:
        case QEvent::KeyPress:
            bump();
            break;
        case QEvent::InputMethod: {
            // Text typed through an input method (Chinese, Japanese, …) arrives as its composition and its
            // commit, not as key presses.
            const auto* input = static_cast<QInputMethodEvent*>(event);
            if (!input->commitString().isEmpty() || !input->preeditString().isEmpty()) bump();
            break;
        }
        default:
            break;
    }
    // Events are only observed: the base filter returns false, so each one still reaches its
    // target.
    return QObject::eventFilter(watched, event);
}

QCoro::Task<void> IdleAutoLock::tick() {
    try {
        if (!container_.read(vaultUnlockedProvider)) co_return;
        // Read afresh on every tick, so a changed limit applies from the next one; zero or less
        // turns idle locking off.
        const int minutes = container_.read(settingsProvider)->state().autoLockMinutes;
        if (minutes <= 0) co_return;
        const auto idle = std::chrono::duration_cast<std::chrono::microseconds>(now_() - lastActivity_);
        // A limit of 5 minutes is 300,000,000 µs, and idling for exactly that long already locks.
        // The multiplication is done in 64 bits because a 32-bit int would overflow from 36
        // minutes on (2,160,000,000).
        if (idle < std::chrono::microseconds(qint64(minutes) * 60'000'000)) co_return;
        QCoro::Task<void> locking = container_.read(vaultLockerProvider)->lock();
        co_await std::move(locking);
    } catch (...) {
        // The timer's call drops the returned task, so a failure is logged here; later ticks try
        // again.
        logError(QStringLiteral("Idle lock failed"), errorText(std::current_exception()), currentStackTrace());
    }
}

}  // namespace virel
