#pragma once

#include "app/core/async/serial_jobs.h"
#include "app/core/settings/app_settings.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace virel {

// Holds the current settings and keeps the settings file in step with them. All on the UI thread; the file
// is read and written on the thread pool, one access after the other in the order they were started, so a
// load sees every write started before it and the file ends with the latest settings.
class AppSettingsNotifier : public QObject {
    Q_OBJECT
  public:
    // Where the settings file is; nullopt when it cannot be found. The default is settingsFilePath().
    using FileLocator = std::function<std::optional<QString>()>;

    // Starts with the defaults and starts loading the file (not awaited).
    explicit AppSettingsNotifier(QObject* parent = nullptr);
    explicit AppSettingsNotifier(FileLocator locateFile, QObject* parent = nullptr);
    ~AppSettingsNotifier() override;

    const AppSettings& state() const { return state_; }
    // The file computed by a load; nullopt until a load has got that far.
    const std::optional<QString>& settingsFile() const { return settingsFile_; }

    // The first call starts a load; every call returns the future of that load. It never fails: a missing,
    // unreadable or malformed file leaves the settings as they are.
    QFuture<void> ensureLoaded();

    // Replaces the settings at once (changed() is emitted) and writes the file. The future completes when the
    // file has been written, or the write failed (which is logged, never raised: the settings stay changed in
    // memory and the old file stays on disk). Nothing is written before a load has computed the file.
    QFuture<void> update(const AppSettings& settings);
    // The preset's values with the current appearance, saved as update() does.
    QFuture<void> applyPreset(SettingsPreset preset);

  signals:
    // The settings were replaced by a different record.
    void changed();
    // Emitted after changed() when the appearance differs from before; loaded when it came from reading the file
    // (the appearance the program was left in, not a change the user is watching).
    void appearanceChanged(Appearance appearance, bool loaded);

  private:
    QCoro::Task<void> load();
    void setState(const AppSettings& settings, bool loaded);

    AppSettings state_;
    FileLocator locateFile_;
    std::optional<QString> settingsFile_;
    std::optional<QFuture<void>> loadFuture_;
    // Counts the changes made through update(), so that a load that read the file before a change does not
    // put the old values back.
    quint64 revision_ = 0;
    // The file's reads and writes, one after the other in the order they were started. Their jobs are not
    // dropped when the notifier goes (the application waits for the pool at exit), so a change made just before
    // quitting is saved.
    SerialJobs fileAccess_;
};

}  // namespace virel
