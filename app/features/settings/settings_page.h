#pragma once

#include "app/core/settings/app_settings.h"
#include "app/features/settings/settings_pages.h"

#include <QFuture>
#include <QSize>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace virel {

namespace design {
class VirelButton;
}

class AppSettingsNotifier;
class PresetCard;
class ProviderContainer;
class SettingsEntryRow;
class SliderTile;
class SwitchTile;
class ThemeCard;

// The settings screen: one scrolling list on the surface colour that shows the user settings and changes them,
// and opens the backup, credentials, host-key, cloud sync and update screens. It keeps no settings of its own:
// it shows the notifier's settings again on every change, and every change it makes is stored at once (the
// notifier writes the settings file). A change of a slider or switch also makes the preset balanced, a preset
// card applies its preset, a theme card changes the appearance alone.
//
// The screens it opens come from pages, each in a dialog of the shell it is shown in (so that a lock takes them
// down), on a transparent card: the pages draw their own frame.
class SettingsPage : public QWidget {
    Q_OBJECT
  public:
    // Takes the value of the screen-capture protection setting after each change the user made.
    using ScreenshotHook = std::function<QCoro::Task<void>(bool enabled)>;

    SettingsPage(ProviderContainer& container, SettingsPages pages, QWidget* parent = nullptr,
                 ScreenshotHook protectScreenshots = {});
    ~SettingsPage() override;

    PresetCard* presetCard(SettingsPreset preset) const;
    ThemeCard* themeCard(Appearance appearance) const;
    design::VirelButton* backupButton() const { return backup_; }
    SliderTile* fontSizeSlider() const { return fontSize_; }
    SliderTile* metricsPollSlider() const { return metricsPoll_; }
    SliderTile* connectTimeoutSlider() const { return connectTimeout_; }
    SliderTile* autoLockSlider() const { return autoLock_; }
    SliderTile* queryRowsSlider() const { return queryRows_; }
    SwitchTile* screenshotSwitch() const { return screenshot_; }
    SwitchTile* readOnlySwitch() const { return readOnly_; }
    SwitchTile* insecureTlsSwitch() const { return insecureTls_; }
    SettingsEntryRow* credentialsRow() const { return credentialsRow_; }
    SettingsEntryRow* hostKeysRow() const { return hostKeysRow_; }
    SettingsEntryRow* cloudSyncRow() const { return cloudSyncRow_; }
    SettingsEntryRow* updateRow() const { return updateRow_; }
    // The list that scrolls.
    QWidget* list() const { return list_; }

    // The write of the last change the page stored (a ready future before the first).
    QFuture<void> lastStored() const { return lastStored_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QWidget* buildContent();
    void showSettings();
    // Stores the change with the preset balanced, from the settings as they are now.
    void storeManual(AppSettings::Changes changes);
    void storeScreenshotProtect(bool enabled);
    void storeAppearance(Appearance appearance);
    void applyPreset(SettingsPreset preset);
    // Where the page's dialogs, the update check's notice and its dialog go: the window the page is seen in when
    // the shell holds it (the settings dialog, so that they stack over it and dim it; parented to the shell they
    // would come up behind it on an X server without a window manager), else the shell.
    QWidget* dialogHost() const;
    void openPage(const ShellPageFactory& factory, QSize (*cardSize)(QSize, const QWidget*), const QString& name);
    QCoro::Task<void> checkForUpdate();

    ProviderContainer& container_;
    SettingsPages pages_;
    ScreenshotHook protectScreenshots_;
    std::shared_ptr<AppSettingsNotifier> settings_;
    QFuture<void> lastStored_;
    bool checkingUpdate_ = false;

    QWidget* list_ = nullptr;
    PresetCard* simple_ = nullptr;
    PresetCard* pro_ = nullptr;
    design::VirelButton* backup_ = nullptr;
    ThemeCard* dark_ = nullptr;
    ThemeCard* soft_ = nullptr;
    ThemeCard* light_ = nullptr;
    SliderTile* fontSize_ = nullptr;
    SliderTile* metricsPoll_ = nullptr;
    SliderTile* connectTimeout_ = nullptr;
    SwitchTile* screenshot_ = nullptr;
    SwitchTile* readOnly_ = nullptr;
    SwitchTile* insecureTls_ = nullptr;
    SliderTile* autoLock_ = nullptr;
    SliderTile* queryRows_ = nullptr;
    SettingsEntryRow* credentialsRow_ = nullptr;
    SettingsEntryRow* hostKeysRow_ = nullptr;
    SettingsEntryRow* cloudSyncRow_ = nullptr;
    SettingsEntryRow* updateRow_ = nullptr;
};

}  // namespace virel
