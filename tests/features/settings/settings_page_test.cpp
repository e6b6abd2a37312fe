// The settings page offscreen over the real settings notifier and a settings file in the test's own
// application-support folder, changed with real clicks, drags and keys; the file is read once each change's
// write has finished.

#include "app/features/settings/settings_page.h"

#include "app/core/di/provider_container.h"
#include "app/core/settings/app_settings_notifier.h"
#include "app/core/settings/settings_providers.h"
#include "app/features/settings/preset_card.h"
#include "app/features/settings/setting_slider.h"
#include "app/features/settings/slider_tile.h"
#include "app/features/settings/switch_tile.h"
#include "app/features/settings/theme_card.h"
#include "tests/support/coro.h"
#include "tests/support/file_bytes.h"
#include "tests/support/screen/host_window.h"
#include "tests/support/temp_app_support.h"
#include "virel_design/src/controls/virel_label.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace virel::test {
namespace {

// Each test calls showPage() once, acts on the widgets, then reads the file through stored() or
// storedKey(), which wait for the page's write first. A test that needs a settings file of its own
// calls writeSettings() before showPage().
class SettingsPageTest : public AppSupportTest {
  protected:
    // The window goes first because it owns the page, and the page was built with the container.
    // Events still pending then run while the container is alive, and only after that is it
    // disposed.
    void TearDown() override {
        host.reset();
        drainEvents();
        container.dispose();
    }

    QString settingsPath() const { return support.virelDir() + QStringLiteral("/settings.json"); }

    // A settings file there before the program reads it.
    void writeSettings(const QByteArray& text) {
        // The folder is made first because this runs before the program has loaded or stored
        // anything.
        QDir().mkpath(support.virelDir());
        writeFile(settingsPath(), text);
    }

    // The page in a window of its own, once the settings have been loaded.
    SettingsPage& showPage() {
        // The same notifier the page finds through the container, so a test can read the state in
        // memory, spy on changes or update the settings behind the page's back.
        notifier = container.read(settingsProvider);
        // Loading ends before the page is built, so the first labels a test checks do not depend
        // on when the file was read.
        await(notifier->ensureLoaded());
        host = std::make_unique<HostWindow>(QSize(480, 1600));
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The last argument is the page's screenshot protection hook. It records the value and
        // ends at once; it captures the fixture, which outlives the page because TearDown()
        // destroys the window.
        page = new SettingsPage(container, SettingsPages{}, host.get(), [this](bool enabled) -> QCoro::Task<void> {
            protections.push_back(enabled);
            co_return;
        });
        layout->addWidget(page);
        host->show();
        // Showing and laying out must be finished before a test asks a widget for its size or a
        // slider for the position of a step.
        drainEvents();
        return *page;
    }

    // The settings in the file once the page's last change has been written.
    AppSettings stored() {
        // Without this wait the file could still hold the settings from before the change.
        await(page->lastStored());
        const std::optional<AppSettings> settings = AppSettings::fromFileText(readFile(settingsPath()));
        EXPECT_TRUE(settings.has_value()) << "no settings file";
        // A missing or unreadable file has already failed the expectation above; the defaults let
        // the test run on instead of reading an empty optional.
        return settings.value_or(AppSettings{});
    }
    // Reads the raw JSON instead of going through AppSettings, so it checks the text written under
    // the key itself. A missing key or a value that is not a string throws and fails the test.
    QString storedKey(const char* key) {
        await(page->lastStored());
        const auto object = nlohmann::ordered_json::parse(readFile(settingsPath()).toStdString());
        return QString::fromStdString(object.at(key).get<std::string>());
    }

    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
    // A press and release on the slider's step index.
    void tapStep(SliderTile* tile, int index) {
        // Press and release use one point, so no move comes between them and the slider sees a
        // tap, not a drag.
        const QPoint at = tile->slider()->positionOf(index);
        QTest::mousePress(tile->slider(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(tile->slider(), Qt::LeftButton, {}, at);
    }

    // Declared first and therefore destroyed last, after the notifier and the window that were
    // made from it.
    ProviderContainer container;
    std::shared_ptr<AppSettingsNotifier> notifier;
    std::unique_ptr<HostWindow> host;
    // Owned by the window: valid from showPage() until the host is reset.
    SettingsPage* page = nullptr;
    // The values the hook received, in the order of the calls.
    std::vector<bool> protections;
};

// One run through defaults, simple, light, a font step and pro. Each stage starts from what the
// last one left, so a preset that resets the appearance, or an appearance that resets the preset,
// shows up.
TEST_F(SettingsPageTest, PresetsSelectTheirCardUntilAManualChange) {
    SettingsPage& p = showPage();
    PresetCard* simple = p.presetCard(SettingsPreset::simple);
    PresetCard* pro = p.presetCard(SettingsPreset::pro);
    EXPECT_EQ(simple->title(), QStringLiteral("简单"));
    EXPECT_EQ(pro->title(), QStringLiteral("专业"));
    // The defaults are balanced, which no card stands for.
    EXPECT_FALSE(simple->isSelected());
    EXPECT_FALSE(pro->isSelected());
    EXPECT_TRUE(p.themeCard(virel::Appearance::dark)->isSelected());

    click(simple);
    // The whole settings are compared, with dark as the appearance because that was selected
    // before the click.
    EXPECT_EQ(stored(), AppSettings::forPreset(SettingsPreset::simple, virel::Appearance::dark));
    EXPECT_EQ(storedKey("preset"), QStringLiteral("simple"));
    EXPECT_TRUE(simple->isSelected());
    EXPECT_FALSE(pro->isSelected());

    // The appearance alone: the preset stays.
    click(p.themeCard(virel::Appearance::light));
    EXPECT_EQ(storedKey("appearance"), QStringLiteral("light"));
    EXPECT_EQ(stored().preset, SettingsPreset::simple);
    EXPECT_TRUE(simple->isSelected());
    EXPECT_TRUE(p.themeCard(virel::Appearance::light)->isSelected());
    EXPECT_FALSE(p.themeCard(virel::Appearance::dark)->isSelected());

    // One slider step is a manual change: balanced, and neither card.
    const double font = notifier->state().terminalFontSize;
    QTest::keyClick(p.fontSizeSlider()->slider(), Qt::Key_Right);
    EXPECT_EQ(storedKey("preset"), QStringLiteral("balanced"));
    EXPECT_EQ(stored().terminalFontSize, font + 1);
    EXPECT_FALSE(simple->isSelected());

    // A preset keeps the appearance.
    click(pro);
    // Light was chosen two stages earlier and has to survive both the manual change and this
    // preset.
    EXPECT_EQ(stored(), AppSettings::forPreset(SettingsPreset::pro, virel::Appearance::light));
    EXPECT_TRUE(pro->isSelected());
    EXPECT_FALSE(simple->isSelected());
    EXPECT_TRUE(p.themeCard(virel::Appearance::light)->isSelected());
}

// Drives every row of the table through the same three positions: step 0 by a tap, step 1 by the
// Right key, the last step by a tap. After each, the stored value and the label must agree with
// the row.
TEST_F(SettingsPageTest, EachSliderFromEndToEnd) {
    struct Row {
        const char* name;
        // Holds a pointer to the page's accessor; std::function calls it on the page passed in, so
        // the table can be written before the page exists.
        std::function<SliderTile*(const SettingsPage&)> tile;
        // Whole-number settings are converted to double here, so one type serves every row.
        std::function<double(const AppSettings&)> field;
        QString label;
        // The label under the defaults, since this test writes no settings file.
        QString initial;
        // The left end, one step to its right, the right end: value label and stored value.
        QString leftLabel;
        double left;
        QString stepLabel;
        double step;
        QString rightLabel;
        double right;
    };
    // The step differs from row to row: 1 for the font size and the metrics poll, 5 for the
    // timeout and the auto-lock, 100 for the query rows. Auto-lock 0 is shown as a word, not as a
    // number.
    const Row rows[] = {
        {"font size", &SettingsPage::fontSizeSlider, [](const AppSettings& s) { return s.terminalFontSize; },
         QStringLiteral("终端字号"), QStringLiteral("13"), QStringLiteral("10"), 10, QStringLiteral("11"), 11,
         QStringLiteral("22"), 22},
        {"metrics poll", &SettingsPage::metricsPollSlider,
         [](const AppSettings& s) { return double(s.hostMetricsPollSec); }, QStringLiteral("主机监控刷新（秒）"),
         QStringLiteral("5"), QStringLiteral("3"), 3, QStringLiteral("4"), 4, QStringLiteral("30"), 30},
        {"connect timeout", &SettingsPage::connectTimeoutSlider,
         [](const AppSettings& s) { return double(s.connectTimeoutSec); }, QStringLiteral("连接超时（秒）"),
         QStringLiteral("20"), QStringLiteral("5"), 5, QStringLiteral("10"), 10, QStringLiteral("60"), 60},
        {"auto-lock", &SettingsPage::autoLockSlider, [](const AppSettings& s) { return double(s.autoLockMinutes); },
         QStringLiteral("自动锁定（分钟）"), QStringLiteral("15"), QStringLiteral("关闭"), 0, QStringLiteral("5"), 5,
         QStringLiteral("60"), 60},
        {"query rows", &SettingsPage::queryRowsSlider, [](const AppSettings& s) { return double(s.queryMaxRows); },
         QStringLiteral("查询结果上限"), QStringLiteral("1000"), QStringLiteral("100"), 100, QStringLiteral("200"), 200,
         QStringLiteral("5000"), 5000},
    };
    SettingsPage& p = showPage();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SliderTile* tile = row.tile(p);
        EXPECT_EQ(tile->labelWidget()->text(), row.label);
        EXPECT_EQ(tile->valueLabel()->text(), row.initial);

        // Every row starts away from its left end, for example 13 against 10 for the font size, so
        // this tap is a real change and causes a write.
        tapStep(tile, 0);
        AppSettings s = stored();
        EXPECT_EQ(row.field(s), row.left);
        EXPECT_EQ(s.preset, SettingsPreset::balanced);
        EXPECT_EQ(tile->valueLabel()->text(), row.leftLabel);

        QTest::keyClick(tile->slider(), Qt::Key_Right);
        EXPECT_EQ(row.field(stored()), row.step);
        EXPECT_EQ(tile->valueLabel()->text(), row.stepLabel);

        // maximum() is the index of the last step, not the setting's value, which is why it can be
        // passed to tapStep().
        tapStep(tile, tile->slider()->maximum());
        EXPECT_EQ(row.field(stored()), row.right);
        EXPECT_EQ(tile->valueLabel()->text(), row.rightLabel);
        // The value labels end at one right edge.
        EXPECT_EQ(
            tile->valueLabel()->mapTo(&p, QPoint(tile->valueLabel()->width(), 0)).x(),
            p.queryRowsSlider()->valueLabel()->mapTo(&p, QPoint(p.queryRowsSlider()->valueLabel()->width(), 0)).x());
    }
    EXPECT_EQ(p.metricsPollSlider()->subtitleWidget()->text(),
              QStringLiteral("SSH 侧栏 CPU/内存采集间隔；间隔越大越省资源"));
    EXPECT_EQ(p.autoLockSlider()->subtitleWidget()->text(),
              QStringLiteral("前台空闲生效；安卓切后台约 2 分钟内可粘贴，超时再锁"));
    // A tile without a subtitle returns null here, so callers have to check before using it.
    EXPECT_FALSE(p.fontSizeSlider()->subtitleWidget());
}

TEST_F(SettingsPageTest, DraggingStoresEveryStepOnTheWay) {
    SettingsPage& p = showPage();
    SliderTile* rows = p.queryRowsSlider();
    SettingSlider* slider = rows->slider();
    // Counts the notifier's own signals, which shows a change that is made twice even when the
    // stored value comes out the same.
    QSignalSpy changes(notifier.get(), &AppSettingsNotifier::changed);
    // 1000 rows is step 9: pressing on the handle changes nothing.
    QTest::mousePress(slider, Qt::LeftButton, {}, slider->positionOf(9));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(rows->dragLabel()->isVisible());

    QTest::mouseMove(slider, slider->positionOf(10));
    // The button is still down, so the write must come from the move and not from the release.
    // Step 10 is 100 + 10 × 100 = 1100 rows.
    EXPECT_EQ(stored().queryMaxRows, 1100);
    EXPECT_EQ(rows->valueLabel()->text(), QStringLiteral("1100"));
    QTest::mouseMove(slider, slider->positionOf(11));
    EXPECT_EQ(stored().queryMaxRows, 1200);
    EXPECT_EQ(changes.count(), 2);
    // While dragging, the value shows over the handle too.
    EXPECT_TRUE(rows->dragLabel()->isVisible());
    // The handle's position is mapped into the tile, so that it can be compared with the geometry
    // of the drag label.
    const QPoint handle = slider->mapTo(rows, slider->positionOf(11));
    // One pixel of slack, because the centre of a rectangle is rounded to a whole pixel.
    EXPECT_LE(std::abs(rows->dragLabel()->geometry().center().x() - handle.x()), 1);
    EXPECT_LT(rows->dragLabel()->geometry().bottom(), handle.y());

    QTest::mouseRelease(slider, Qt::LeftButton, {}, slider->positionOf(11));
    EXPECT_FALSE(rows->dragLabel()->isVisible());
    // The release ends on the step already stored, so it must not add a third change.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(stored().queryMaxRows, 1200);
}

// Each switch is flipped by mouse and flipped back by Space, twice, always starting from the pro
// preset. Expected values come from the file, so the table need not know what pro sets.
TEST_F(SettingsPageTest, EachSwitchStoresItsValueAndBalanced) {
    struct Row {
        const char* name;
        std::function<SwitchTile*(const SettingsPage&)> tile;
        std::function<bool(const AppSettings&)> field;
        QString label;
        design::VirelColorRole thumb;
    };
    const Row rows[] = {
        {"screenshot", &SettingsPage::screenshotSwitch, [](const AppSettings& s) { return s.screenshotProtect; },
         QStringLiteral("截图保护"), design::VirelColorRole::accent},
        {"read-only", &SettingsPage::readOnlySwitch, [](const AppSettings& s) { return s.sqlReadOnlyDefault; },
         QStringLiteral("SQL 默认只读"), design::VirelColorRole::accent},
        {"insecure TLS", &SettingsPage::insecureTlsSwitch, [](const AppSettings& s) { return s.allowInsecureDbTls; },
         QStringLiteral("允许数据库明文 TLS 回退"), design::VirelColorRole::amber},
    };
    SettingsPage& p = showPage();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SwitchTile* tile = row.tile(p);
        EXPECT_EQ(tile->label(), row.label);
        EXPECT_EQ(tile->thumbColor(), design::VirelColor(row.thumb));
        // The second round shows that choosing pro works again after the switch has turned the
        // preset to balanced. Each round changes the setting twice.
        for (int round = 0; round < 2; ++round) {
            click(p.presetCard(SettingsPreset::pro));
            const bool before = row.field(stored());
            EXPECT_EQ(tile->isChecked(), before);
            QTest::mouseClick(tile, Qt::LeftButton, {}, tile->switchCentre());
            const AppSettings s = stored();
            EXPECT_EQ(row.field(s), !before);
            EXPECT_EQ(s.preset, SettingsPreset::balanced);
            EXPECT_EQ(tile->isChecked(), !before);
            // Space flips it back.
            tile->setFocus();
            QTest::keyClick(tile, Qt::Key_Space);
            EXPECT_EQ(row.field(stored()), before);
        }
    }
    // The protection hook heard each change of its setting, after it was stored.
    ASSERT_TRUE(waitUntil([this] { return protections.size() == 4; }));
    // Two rounds of a click and a Space give four calls, alternating from the opposite of pro's
    // value. Choosing pro and flipping the other switches must add none.
    const bool proProtects = AppSettings::forPreset(SettingsPreset::pro, virel::Appearance::dark).screenshotProtect;
    EXPECT_EQ(protections, (std::vector<bool>{!proProtects, proProtects, !proProtects, proProtects}));
}

TEST_F(SettingsPageTest, ShowingAValueBetweenTheStepsStoresNothing) {
    // Neither value lies on a step. The text comes from toFileText(), the program's own format, so
    // a later byte comparison would reveal even a rewrite with equal settings.
    const QByteArray text = AppSettings{}.copyWith({.queryMaxRows = 750, .autoLockMinutes = 7}).toFileText();
    writeSettings(text);
    SettingsPage& p = showPage();
    drainEvents();
    EXPECT_EQ(readFile(settingsPath()), text);
    // The label shows the stored 7, not the 5 of the step the handle rests on.
    EXPECT_EQ(p.autoLockSlider()->valueLabel()->text(), QStringLiteral("7"));
    EXPECT_EQ(p.queryRowsSlider()->valueLabel()->text(), QStringLiteral("750"));
    // The handles rest on the nearest steps: 5 minutes, and 800 rows (750 lies half-way).
    EXPECT_EQ(p.autoLockSlider()->slider()->value(), 1);
    // The slider's value is a step index: (800 − 100) / 100 = 7.
    EXPECT_EQ(p.queryRowsSlider()->slider()->value(), 7);

    // Moving it goes on from that step.
    QTest::keyClick(p.autoLockSlider()->slider(), Qt::Key_Right);
    // Step 1 goes to step 2, which is 10 minutes; adding a step to the stored 7 would give 12.
    EXPECT_EQ(stored().autoLockMinutes, 10);
    EXPECT_EQ(p.autoLockSlider()->valueLabel()->text(), QStringLiteral("10"));
    // The untouched slider still rests on 800, but only the setting that was moved may be written.
    EXPECT_EQ(stored().queryMaxRows, 750);
}

TEST_F(SettingsPageTest, TwoChangesInOneTurnBothStay) {
    SettingsPage& p = showPage();
    // No event is handled between the two: the second change starts from the settings the first one made.
    QTest::keyClick(p.queryRowsSlider()->slider(), Qt::Key_Right);
    QTest::mouseClick(p.readOnlySwitch(), Qt::LeftButton, {}, p.readOnlySwitch()->switchCentre());
    const AppSettings s = stored();
    EXPECT_EQ(s.queryMaxRows, 1100);
    EXPECT_FALSE(s.sqlReadOnlyDefault);
    // The file and the state in memory agree, so the later write did not carry settings from
    // before the first change.
    EXPECT_EQ(notifier->state(), s);
}

TEST_F(SettingsPageTest, FollowsChangesMadeElsewhere) {
    SettingsPage& p = showPage();
    // The update goes straight to the notifier without touching a widget, so the page can only
    // learn of it by listening.
    await(notifier->update(notifier->state().copyWith(
        {.terminalFontSize = 17.0, .allowInsecureDbTls = true, .appearance = virel::Appearance::soft})));
    EXPECT_EQ(p.fontSizeSlider()->valueLabel()->text(), QStringLiteral("17"));
    // Font sizes start at 10 and go up by 1, so 17 is step 7.
    EXPECT_EQ(p.fontSizeSlider()->slider()->value(), 7);
    EXPECT_TRUE(p.insecureTlsSwitch()->isChecked());
    EXPECT_TRUE(p.themeCard(virel::Appearance::soft)->isSelected());
    EXPECT_FALSE(p.themeCard(virel::Appearance::dark)->isSelected());
}

}  // namespace
}  // namespace virel::test
