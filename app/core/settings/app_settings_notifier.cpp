#include "app/core/settings/app_settings_notifier.h"

#include "app/core/async/promise_job.h"
#include "app/core/async/task_future.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"
#include "app/core/settings/settings_file.h"

#include <QPointer>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <chrono>

namespace virel {

AppSettingsNotifier::AppSettingsNotifier(QObject* parent) : AppSettingsNotifier(settingsFilePath, parent) {}

AppSettingsNotifier::AppSettingsNotifier(FileLocator locateFile, QObject* parent)
    : QObject(parent), locateFile_(std::move(locateFile)) {
    toFuture(load());
}

AppSettingsNotifier::~AppSettingsNotifier() = default;

QFuture<void> AppSettingsNotifier::ensureLoaded() {
    if (!loadFuture_) loadFuture_ = toFuture(load());
    return *loadFuture_;
}

QCoro::Task<void> AppSettingsNotifier::load() {
    QPointer<AppSettingsNotifier> self(this);
    const quint64 revisionAtStart = revision_;
    const std::optional<QString> path = locateFile_();
    if (!path) co_return;
    settingsFile_ = path;

    QFuture<std::optional<AppSettings>> read = fileAccess_.submit([file = *path]() -> std::optional<AppSettings> {
        try {
            return readSettingsFile(file);
        } catch (...) {
            return std::nullopt;
        }
    });
    const std::optional<AppSettings> loaded = co_await read;
    // A quick read may be done before the wait starts, and the wait then goes on at once: inside the constructor,
    // whose caller is promised the defaults. The values read come on a later turn of the event loop.
    QCoro::Task<> nextTurn = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(nextTurn);
    // A change made while the file was read is newer than the file.
    if (!self || !loaded || revision_ != revisionAtStart) co_return;
    setState(*loaded, true);
}

QFuture<void> AppSettingsNotifier::update(const AppSettings& settings) {
    ++revision_;
    setState(settings, false);
    if (!settingsFile_) return detail::readyFuture();
    // Serialised now, so each write carries the settings of its own change.
    return fileAccess_.submit([path = *settingsFile_, text = state_.toFileText()] {
        try {
            writeSettingsFile(path, text);
        } catch (const std::exception& e) {
            logWarn(QStringLiteral("Settings not saved: ") + errorText(e));
        }
    });
}

QFuture<void> AppSettingsNotifier::applyPreset(SettingsPreset preset) {
    return update(AppSettings::forPreset(preset, state_.appearance));
}

void AppSettingsNotifier::setState(const AppSettings& settings, bool loaded) {
    if (settings == state_) return;
    const bool appearanceDiffers = settings.appearance != state_.appearance;
    state_ = settings;
    emit changed();
    if (appearanceDiffers) emit appearanceChanged(state_.appearance, loaded);
}

}  // namespace virel
