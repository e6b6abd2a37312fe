// The settings page in the program itself (its root widget over the real providers, a vault unlocked): the gear
// opens it, its entries open the program's own pages, its changes outlive the program, and a lock takes every
// dialog down.

#include "app/features/settings/settings_page.h"

#include "app/core/settings/app_settings_notifier.h"
#include "app/core/settings/settings_providers.h"
#include "app/features/settings/backup_page.h"
#include "app/features/settings/cloud_sync_page.h"
#include "app/features/settings/setting_slider.h"
#include "app/features/settings/settings_entry_row.h"
#include "app/features/settings/slider_tile.h"
#include "app/features/settings/theme_card.h"
#include "app/features/shell/brand_bar.h"
#include "app/features/shell/shell_dialog.h"
#include "tests/features/shell/unlocked_app_test.h"
#include "tests/support/screen/host_window.h"
#include "tests/support/screen/screen_grab.h"
#include "virel_design/src/controls/icon_button.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/theme_controller.h"

#include <QTest>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

class SettingsInTheAppTest : public UnlockedAppTest {
  protected:
    AppShell* showApp() {
        app->resize(1280, 720);
        app->show();
        drainEvents();
        return currentShell();
    }

    ShellDialog* shownPageDialog(AppShell* s, const QString& name) {
        for (ShellDialog* d : s->findChildren<ShellDialog*>(name)) {
            if (d->isVisible()) return d;
        }
        return nullptr;
    }
};

TEST_F(SettingsInTheAppTest, ChangesShowAtOnceAndOutliveTheProgram) {
    AppShell* s = showApp();
    ASSERT_TRUE(s);
    QTest::mouseClick(s->brandBar()->settingsButton(), Qt::LeftButton);
    drainEvents();
    ASSERT_TRUE(s->settingsDialog());
    auto* page = s->settingsDialog()->findChild<SettingsPage*>();
    ASSERT_TRUE(page);

    // The whole window turns light at once.
    QTest::mouseClick(page->themeCard(virel::Appearance::light), Qt::LeftButton);
    ASSERT_TRUE(design::ThemeController::instance());
    EXPECT_EQ(design::ThemeController::instance()->appearance(), design::VirelAppearance::light);
    SettingSlider* autoLock = page->autoLockSlider()->slider();
    QTest::mousePress(autoLock, Qt::LeftButton, {}, autoLock->positionOf(0));
    QTest::mouseRelease(autoLock, Qt::LeftButton, {}, autoLock->positionOf(0));
    EXPECT_EQ(page->autoLockSlider()->valueLabel()->text(), QStringLiteral("关闭"));
    await(page->lastStored());

    // What the next start reads.
    ProviderContainer next;
    auto settings = next.read(settingsProvider);
    await(settings->ensureLoaded());
    EXPECT_EQ(settings->state().appearance, virel::Appearance::light);
    EXPECT_EQ(settings->state().autoLockMinutes, 0);
    {
        HostWindow host(QSize(480, 900));
        auto* again = new SettingsPage(next, SettingsPages{}, &host);
        EXPECT_EQ(again->autoLockSlider()->valueLabel()->text(), QStringLiteral("关闭"));
        EXPECT_TRUE(again->themeCard(virel::Appearance::light)->isSelected());
    }
    next.dispose();
}

// The appearance the program was left in is there from the start, with no fade from the defaults: a fade while the
// window is first shown had left parts of the gate in its early colours on an X server without a compositor.
TEST_F(SettingsInTheAppTest, TheStoredAppearanceIsInPlaceAtStartWithoutAFade) {
    auto settings = container.read(settingsProvider);
    await(settings->ensureLoaded());
    await(settings->update(settings->state().copyWith({.appearance = virel::Appearance::light})));
    app.reset();

    ProviderContainer next;
    auto restarted = std::make_unique<VirelApp>(next);
    EXPECT_EQ(restarted->theme().appearance(), design::VirelAppearance::dark);  // the defaults, until the file is read
    await(next.read(settingsProvider)->ensureLoaded());
    EXPECT_EQ(restarted->theme().appearance(), design::VirelAppearance::light);
    EXPECT_FALSE(restarted->theme().isAnimating());
    restarted.reset();
    next.dispose();
}

TEST_F(SettingsInTheAppTest, EntriesOpenTheProgramsPagesAndALockClosesEveryDialog) {
    AppShell* s = showApp();
    ASSERT_TRUE(s);
    QTest::mouseClick(s->brandBar()->settingsButton(), Qt::LeftButton);
    drainEvents();
    QPointer<QDialog> settingsDialog = s->settingsDialog();
    ASSERT_TRUE(settingsDialog);
    auto* page = settingsDialog->findChild<SettingsPage*>();
    ASSERT_TRUE(page);

    QTest::mouseClick(page->backupButton(), Qt::LeftButton);
    drainEvents();
    QPointer<ShellDialog> backup = shownPageDialog(s, QStringLiteral("backupDialog"));
    ASSERT_TRUE(backup);
    EXPECT_TRUE(qobject_cast<BackupPage*>(backup->content()));
    EXPECT_LE(backup->card()->width(), 440);
    EXPECT_LE(backup->card()->height(), 720 * 70 / 100);
    EXPECT_FALSE(
        savePng(composeOver(*app, {settingsDialog, backup}), QStringLiteral("settings_backup_dialog")).isEmpty());
    backup->reject();
    drainEvents();

    QTest::mouseClick(page->cloudSyncRow(), Qt::LeftButton);
    drainEvents();
    QPointer<ShellDialog> cloud = shownPageDialog(s, QStringLiteral("cloudSyncDialog"));
    ASSERT_TRUE(cloud);
    EXPECT_TRUE(qobject_cast<CloudSyncPage*>(cloud->content()));
    EXPECT_LE(cloud->card()->width(), 520);
    EXPECT_LE(cloud->card()->height(), 720 * 70 / 100);
    EXPECT_FALSE(
        savePng(composeOver(*app, {settingsDialog, cloud}), QStringLiteral("settings_cloud_dialog")).isEmpty());

    // A lock, with the settings and the cloud sync page open: the shell goes, and every dialog with it.
    QPointer<AppShell> locked(s);
    s->lock();
    ASSERT_TRUE(waitUntil([&] { return app->location() == QStringLiteral("/vault"); }));
    drainEvents();  // the old page goes by a deferred delete
    EXPECT_FALSE(locked);
    EXPECT_FALSE(settingsDialog);
    EXPECT_FALSE(cloud);
}

}  // namespace
}  // namespace virel::test
