// The settings page in the shell, as the gear's dialog and as the narrow layout's tab: the screens it opens come
// up in dialogs of the shell at their size limits, a press outside closes them, and the page is grabbed in every
// appearance.

#include "app/features/settings/settings_page.h"

#include "app/core/settings/app_settings_notifier.h"
#include "app/core/settings/settings_providers.h"
#include "app/features/settings/preset_card.h"
#include "app/features/settings/settings_entry_row.h"
#include "app/features/shell/brand_bar.h"
#include "app/features/shell/narrow_shell.h"
#include "app/features/shell/shell_dialog.h"
#include "tests/features/shell/shell_test_support.h"
#include "tests/support/screen/host_window.h"
#include "tests/support/screen/screen_grab.h"
#include "tests/support/screen/test_animation_driver.h"
#include "virel_design/src/controls/icon_button.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/theme_controller.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace virel::test {
namespace {

using design::VirelAppearance;

// A page that grows to what its dialog allows, or (fixedHeight) one of 200 px.
QWidget* namedPage(const QString& name, bool fixedHeight = false) {
    auto* page = new QWidget;
    page->setObjectName(name);
    if (fixedHeight) {
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* body = new QWidget(page);
        body->setFixedSize(100, 200);
        layout->addWidget(body);
    } else {
        page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    return page;
}

class SettingsDialogsTest : public ShellTest {
  protected:
    AppShell& showSettingsShell(QSize size) {
        ShellScreens screens = recordingScreens(log);
        screens.settings = [this](ProviderContainer& c) -> QWidget* { return new SettingsPage(c, pages()); };
        shell = std::make_unique<AppShell>(container, std::move(screens));
        shell->resize(size);
        shell->show();
        drainEvents();
        return *shell;
    }

    SettingsPages pages() {
        SettingsPages p;
        p.backup = [](ProviderContainer&) { return namedPage(QStringLiteral("testBackupPage"), true); };
        p.credentials = [](ProviderContainer&) { return namedPage(QStringLiteral("testCredentialsPage")); };
        p.hostKeys = [](ProviderContainer&) { return namedPage(QStringLiteral("testHostKeysPage")); };
        p.cloudSync = [](ProviderContainer&) { return namedPage(QStringLiteral("testCloudSyncPage")); };
        p.checkForUpdate = [this](ProviderContainer&, QWidget* context) -> QCoro::Task<void> {
            updateContexts.append(context);
            co_return;
        };
        return p;
    }

    // The settings dialog's page, opened with the gear.
    SettingsPage* openSettings(AppShell& s) {
        QTest::mouseClick(s.brandBar()->settingsButton(), Qt::LeftButton);
        drainEvents();
        return s.settingsDialog() ? s.settingsDialog()->findChild<SettingsPage*>() : nullptr;
    }

    // The shown dialog of that name in the shell (over the settings dialog or over the shell itself).
    ShellDialog* shownDialog(AppShell& s, const QString& name) {
        for (ShellDialog* d : s.findChildren<ShellDialog*>(name)) {
            if (d->isVisible()) return d;
        }
        return nullptr;
    }

    QList<QWidget*> updateContexts;
};

TEST_F(SettingsDialogsTest, EachEntryOpensItsPageAtItsLimits) {
    AppShell& s = showSettingsShell(QSize(1280, 720));
    SettingsPage* page = openSettings(s);
    ASSERT_TRUE(page);
    struct Row {
        QAbstractButton* trigger;
        QString dialog;
        QString page;
        QSize card;
    };
    const Row rows[] = {
        // The backup page keeps its own height.
        {page->backupButton(), QStringLiteral("backupDialog"), QStringLiteral("testBackupPage"), QSize(440, 200)},
        {page->credentialsRow(), QStringLiteral("credentialsDialog"), QStringLiteral("testCredentialsPage"),
         QSize(480, 540)},
        {page->hostKeysRow(), QStringLiteral("hostKeysDialog"), QStringLiteral("testHostKeysPage"), QSize(520, 540)},
        {page->cloudSyncRow(), QStringLiteral("cloudSyncDialog"), QStringLiteral("testCloudSyncPage"), QSize(520, 504)},
    };
    EXPECT_EQ(page->backupButton()->label(), QStringLiteral("备份 / 导入"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dialog.toStdString());
        QTest::mouseClick(row.trigger, Qt::LeftButton);
        drainEvents();
        QPointer<ShellDialog> dialog = shownDialog(s, row.dialog);
        ASSERT_TRUE(dialog);
        // A dialog of the settings dialog: stacked over it and dimming it, also where no window manager keeps
        // the newest dialog on top.
        EXPECT_EQ(dialog->parentWidget(), s.settingsDialog());
        EXPECT_EQ(dialog->cardFrame(), ShellDialog::CardFrame::page);
        EXPECT_EQ(dialog->content()->objectName(), row.page);
        EXPECT_EQ(dialog->card()->size(), row.card);
        EXPECT_EQ(dialog->card()->geometry().center(), dialog->rect().center());
        EXPECT_EQ(dialog->content()->geometry(), dialog->card()->rect()) << "no frame of the card's own";
        dialog->reject();
        drainEvents();
        EXPECT_FALSE(dialog);
    }
    // The settings dialog stays below them all along.
    EXPECT_TRUE(s.settingsDialog() && s.settingsDialog()->isVisible());

    QTest::mouseClick(page->updateRow(), Qt::LeftButton);
    drainEvents();
    // Over the settings dialog, where the user sees it.
    EXPECT_EQ(updateContexts, QList<QWidget*>{s.settingsDialog()});
    EXPECT_EQ(page->updateRow()->title(), QStringLiteral("检查更新"));
}

TEST_F(SettingsDialogsTest, APageThatGrowsOnceShownGetsItsNewHeight) {
    AppShell& s = showSettingsShell(QSize(1280, 720));
    SettingsPage* page = openSettings(s);
    ASSERT_TRUE(page);
    QTest::mouseClick(page->backupButton(), Qt::LeftButton);
    drainEvents();
    QPointer<ShellDialog> dialog = shownDialog(s, QStringLiteral("backupDialog"));
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->card()->height(), 200);
    // Its list arrived: the page is taller now, and still within 70 % of the window's height.
    QWidget* body = dialog->content()->findChild<QWidget*>();
    ASSERT_TRUE(body);
    body->setFixedSize(100, 320);
    drainEvents();
    EXPECT_EQ(dialog->card()->height(), 320);
    EXPECT_EQ(dialog->card()->geometry().center(), dialog->rect().center());
    body->setFixedSize(100, 900);
    drainEvents();
    EXPECT_EQ(dialog->card()->height(), 720 * 70 / 100);
}

TEST_F(SettingsDialogsTest, TheCardFollowsTheWindowIn100Ms) {
    TestAnimationDriver clock;
    AppShell& s = showSettingsShell(QSize(1280, 720));
    SettingsPage* page = openSettings(s);
    ASSERT_TRUE(page);
    QTest::mouseClick(page->credentialsRow(), Qt::LeftButton);
    drainEvents();
    QPointer<ShellDialog> dialog = shownDialog(s, QStringLiteral("credentialsDialog"));
    ASSERT_TRUE(dialog);
    const QRect before = dialog->card()->geometry();
    EXPECT_EQ(before.size(), QSize(480, 540));

    // A smaller window: the card is at most 75 % of 600 high, centred, reached after 100 ms.
    s.resize(1000, 600);
    drainEvents();
    const QRect after(QPoint((1000 - 480) / 2, (600 - 450) / 2), QSize(480, 450));
    clock.setTime(std::chrono::milliseconds(50));
    const QRect midway = dialog->card()->geometry();
    EXPECT_NE(midway, before);
    EXPECT_NE(midway, after);
    clock.setTime(std::chrono::milliseconds(100));
    drainEvents();
    EXPECT_EQ(dialog->card()->geometry(), after);
}

TEST_F(SettingsDialogsTest, APressOutsideClosesThePageButNotTheSettings) {
    AppShell& s = showSettingsShell(QSize(1280, 720));
    SettingsPage* page = openSettings(s);
    ASSERT_TRUE(page);
    QTest::mouseClick(page->credentialsRow(), Qt::LeftButton);
    drainEvents();
    QPointer<ShellDialog> dialog = shownDialog(s, QStringLiteral("credentialsDialog"));
    ASSERT_TRUE(dialog);
    // A press on the card's transparent area is the page's.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, dialog->card()->geometry().topLeft() + QPoint(4, 4));
    drainEvents();
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    drainEvents();
    EXPECT_FALSE(dialog) << "closed and deleted";
    EXPECT_TRUE(s.settingsDialog() && s.settingsDialog()->isVisible());
}

// On a desktop a dialog's window is only its card, so a press beside the card reaches the window beneath, where
// the dialog's scrim takes it: the dialogs are not modal in Qt's sense, which would drop that press.
TEST_F(SettingsDialogsTest, APressOnTheWindowBeneathClosesTheDialogAboveIt) {
    AppShell& s = showSettingsShell(QSize(1280, 720));
    SettingsPage* page = openSettings(s);
    ASSERT_TRUE(page);
    QTest::mouseClick(page->credentialsRow(), Qt::LeftButton);
    drainEvents();
    QPointer<ShellDialog> credentials = shownDialog(s, QStringLiteral("credentialsDialog"));
    ASSERT_TRUE(credentials);
    QPointer<QDialog> settings = s.settingsDialog();
    ASSERT_TRUE(settings);
    // Beside both cards the press reaches the shell's window, as the window system delivers it (through the
    // QWindow, where Qt drops what a modal dialog blocks): the newest scrim there is the credentials dialog's.
    QTest::mouseClick(s.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    drainEvents();
    EXPECT_FALSE(credentials) << "closed and deleted";
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->isVisible());
    QTest::mouseClick(s.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    drainEvents();
    EXPECT_FALSE(settings && settings->isVisible());
}

TEST_F(SettingsDialogsTest, TheNarrowTabOpensDialogsOverTheShell) {
    AppShell& s = showSettingsShell(QSize(600, 900));
    NarrowShell* narrow = s.narrowShell();
    ASSERT_TRUE(narrow);
    QTest::mouseClick(narrow->destination(NarrowShell::kSettingsTab), Qt::LeftButton);
    drainEvents();
    auto* page = narrow->settingsArea()->findChild<SettingsPage*>();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isVisible());
    QTest::mouseClick(page->hostKeysRow(), Qt::LeftButton);
    drainEvents();
    QPointer<ShellDialog> dialog = shownDialog(s, QStringLiteral("hostKeysDialog"));
    ASSERT_TRUE(dialog);
    // 600 - 2 x 24 and 75 % of 900.
    EXPECT_EQ(dialog->card()->size(), QSize(520, 675));
    EXPECT_EQ(dialog->geometry().size(), s.size());

    QTest::mouseClick(page->updateRow(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(updateContexts, QList<QWidget*>{&s});

    // Taking the shell down (as a lock does) takes its dialogs with it.
    shell.reset();
    drainEvents();
    EXPECT_FALSE(dialog);
}

TEST_F(SettingsDialogsTest, PngsInEveryAppearanceWideAndNarrow) {
    auto settings = container.read(settingsProvider);
    await(settings->ensureLoaded());
    // "简单" selected and the amber switch on, set as a file could hold them.
    await(settings->update(AppSettings::forPreset(SettingsPreset::simple, virel::Appearance::dark)
                               .copyWith({.allowInsecureDbTls = true})));
    struct Look {
        VirelAppearance theme;
        virel::Appearance setting;
        const char* name;
    };
    const Look looks[] = {{VirelAppearance::dark, virel::Appearance::dark, "dark"},
                          {VirelAppearance::soft, virel::Appearance::soft, "soft"},
                          {VirelAppearance::light, virel::Appearance::light, "light"}};
    for (const auto& [appearance, setting, name] : looks) {
        SCOPED_TRACE(name);
        design::ThemeController theme(appearance);
        await(settings->update(settings->state().copyWith({.appearance = setting})));
        const QString base = QStringLiteral("settings_%1").arg(QString::fromLatin1(name));

        AppShell& wide = showSettingsShell(QSize(1280, 720));
        SettingsPage* page = openSettings(wide);
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->presetCard(SettingsPreset::simple)->isSelected());
        EXPECT_FALSE(savePng(composeOver(wide, {wide.settingsDialog()}), base + QStringLiteral("_wide")).isEmpty());
        auto* list = qobject_cast<QScrollArea*>(page->list());
        ASSERT_TRUE(list);
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        drainEvents();
        EXPECT_FALSE(savePng(composeOver(wide, {wide.settingsDialog()}), base + QStringLiteral("_wide_end")).isEmpty());
        EXPECT_FALSE(grabToPng(list->widget(), base + QStringLiteral("_list")).isEmpty());
        shell.reset();
        drainEvents();

        AppShell& narrow = showSettingsShell(QSize(600, 900));
        QTest::mouseClick(narrow.narrowShell()->destination(NarrowShell::kSettingsTab), Qt::LeftButton);
        drainEvents();
        EXPECT_FALSE(grabToPng(&narrow, base + QStringLiteral("_narrow")).isEmpty());
        shell.reset();
        drainEvents();
    }
}

}  // namespace
}  // namespace virel::test
