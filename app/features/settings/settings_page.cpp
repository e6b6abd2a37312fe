/*
 * Builds the settings list and ties it to the shared settings notifier in a loop. A user's change
 * runs a tile's callback into one of the store methods, which hand the notifier a changed copy of
 * its state; its changed signal then brings showSettings, which fills the tiles again without
 * calling their callbacks. So the tiles never count as the source of a setting. The last write's
 * future stays in lastStored_, which the screenshot hook waits on. The other rows leave the
 * settings alone and open pages in dialogs or start the update check, both placed by dialogHost.
 */
#include "app/features/settings/settings_page.h"

#include "app/core/async/promise_job.h"
#include "app/core/logging/virel_logger.h"
#include "app/core/settings/app_settings_notifier.h"
#include "app/core/settings/screenshot_protection.h"
#include "app/core/settings/settings_providers.h"
#include "app/features/settings/preset_card.h"
#include "app/features/settings/section_title.h"
#include "app/features/settings/settings_entry_row.h"
#include "app/features/settings/settings_icons.h"
#include "app/features/settings/slider_tile.h"
#include "app/features/settings/switch_tile.h"
#include "app/features/settings/theme_card.h"
#include "app/features/shell/app_shell.h"
#include "app/features/shell/shell_dialog.h"
#include "virel_design/src/controls/hud_panel.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/controls/virel_dialog_scroll_body.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_icon.h"
#include "virel_design/src/virel_palette.h"
#include "virel_design/src/virel_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

#include <cmath>
#include <exception>

namespace virel {
namespace {

constexpr int kPageMargin = 20;
constexpr int kSectionGap = 24;
constexpr int kCaptionGap = 10;
constexpr int kCardGap = 10;

// A setting kept as an integer takes the slider value's nearest integer.
int nearestInteger(double value) { return static_cast<int>(std::lround(value)); }

QString integerLabel(double value) { return QString::number(nearestInteger(value)); }

// The font size with no decimals; auto-lock at 0 (or below, which never locks either) is off.
QString fontSizeLabel(double value) { return QString::number(value, 'f', 0); }
// Tests the rounded value, the one that would be stored, so 0.4 reads as off while 0.5 rounds to 1
// and shows "1".
QString autoLockLabel(double value) {
    return nearestInteger(value) <= 0 ? QStringLiteral("关闭") : integerLabel(value);
}

// The protection hook runs once the setting's write has finished, whether or not the page still exists.
QCoro::Task<void> protectAfterStore(QFuture<void> stored, SettingsPage::ScreenshotHook hook, bool enabled) {
    // The future, the hook and the flag were taken by value, so they live in the coroutine's frame
    // and nothing here reaches back to the page after the wait.
    co_await stored;
    // Calling an empty std::function would throw.
    if (!hook) co_return;
    QCoro::Task<void> applying = hook(enabled);
    co_await std::move(applying);
}

QHBoxLayout* cardRow() {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kCardGap);
    return row;
}

}  // namespace

// The settings are read in the initialiser list because the body needs them. An empty hook is
// replaced by applyScreenshotProtection, so a caller passes one only to put something else in its
// place.
SettingsPage::SettingsPage(ProviderContainer& container, SettingsPages pages, QWidget* parent,
                           ScreenshotHook protectScreenshots)
    : QWidget(parent),
      container_(container),
      pages_(std::move(pages)),
      protectScreenshots_(protectScreenshots ? std::move(protectScreenshots)
                                             : ScreenshotHook(applyScreenshotProtection)),
      settings_(container.read(settingsProvider)),
      lastStored_(detail::readyFuture()) {
    setObjectName(QStringLiteral("settingsPage"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // buildContent has to come before showSettings, which uses the tile pointers it fills in
    // without checking them.
    auto* scroll = new design::VirelDialogScrollBody(buildContent(), this);
    scroll->setObjectName(QStringLiteral("settingsList"));
    list_ = scroll;
    layout->addWidget(scroll);
    connect(settings_.get(), &AppSettingsNotifier::changed, this, &SettingsPage::showSettings);
    // The signal reports later changes only, and a slider tile starts at its minimum, so the
    // present state is pushed in once by hand.
    showSettings();
}

SettingsPage::~SettingsPage() = default;

QWidget* SettingsPage::buildContent() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin + 4);
    column->setSpacing(0);
    // The column's own spacing is 0, so each gap is added explicitly: 24 px above a caption and 10
    // px below it. The pointers are captured by value.
    auto section = [column, content](const QString& caption) {
        column->addSpacing(kSectionGap);
        column->addWidget(new SectionTitle(caption, content));
        column->addSpacing(kCaptionGap);
    };

    const design::VirelTextStyle& headline = design::textStyles().headlineMedium;
    auto* heading =
        new design::VirelLabel(QStringLiteral("系统设置"), headline.font(), design::VirelColorRole::text, content);
    heading->setObjectName(QStringLiteral("settingsHeading"));
    column->addWidget(heading);

    section(QStringLiteral("预设"));
    // Only two of the three presets have a card. Balanced is reached by changing a setting by
    // hand, and then neither card is selected.
    simple_ = new PresetCard(
        QStringLiteral("简单"), [this] { applyPreset(SettingsPreset::simple); }, content);
    pro_ = new PresetCard(
        QStringLiteral("专业"), [this] { applyPreset(SettingsPreset::pro); }, content);
    QHBoxLayout* presets = cardRow();
    presets->addWidget(simple_, 1);
    presets->addWidget(pro_, 1);
    column->addLayout(presets);

    section(QStringLiteral("备份"));
    backup_ = new design::VirelButton(
        QStringLiteral("备份 / 导入"),
        [this] { openPage(pages_.backup, &backupCardSize, QStringLiteral("backupDialog")); },
        design::VirelButtonVariant::primary, backupRestoreIcon(), true);
    backup_->setObjectName(QStringLiteral("settingsBackup"));
    auto* backupPanel = new design::HudPanel(backup_, content);
    column->addWidget(backupPanel);

    section(QStringLiteral("外观"));
    // The colours are literals, not palette lookups, so the three cards are given the same ones
    // whichever appearance is active.
    dark_ = new ThemeCard(
        QStringLiteral("暗色"), QColor(0x0A, 0x10, 0x17), [this] { storeAppearance(Appearance::dark); }, content);
    soft_ = new ThemeCard(
        QStringLiteral("柔和"), QColor(0x1A, 0x22, 0x2D), [this] { storeAppearance(Appearance::soft); }, content);
    light_ = new ThemeCard(
        QStringLiteral("亮色"), QColor(0xF4, 0xF7, 0xFB), [this] { storeAppearance(Appearance::light); }, content);
    QHBoxLayout* themes = cardRow();
    themes->addWidget(dark_, 1);
    themes->addWidget(soft_, 1);
    themes->addWidget(light_, 1);
    column->addLayout(themes);

    section(QStringLiteral("显示与终端"));
    // The divisions are chosen to give round steps: 10 to 22 in 12 is one point a step, and the
    // polling interval below, 3 to 30 in 27, is one second. A changed range needs its divisions
    // changed with it.
    fontSize_ = new SliderTile(
        QStringLiteral("终端字号"), QString(), 10, 22, 12, fontSizeLabel,
        [this](double v) { storeManual({.terminalFontSize = v}); }, content);
    metricsPoll_ = new SliderTile(
        QStringLiteral("主机监控刷新（秒）"), QStringLiteral("SSH 侧栏 CPU/内存采集间隔；间隔越大越省资源"), 3, 30, 27,
        integerLabel, [this](double v) { storeManual({.hostMetricsPollSec = nearestInteger(v)}); }, content);
    column->addWidget(fontSize_);
    column->addSpacing(8);
    column->addWidget(metricsPoll_);

    section(QStringLiteral("连接与安全"));
    // 55 seconds in 11 divisions makes steps of 5, so index 3 is 20 seconds.
    connectTimeout_ = new SliderTile(
        QStringLiteral("连接超时（秒）"), QString(), 5, 60, 11, integerLabel,
        [this](double v) { storeManual({.connectTimeoutSec = nearestInteger(v)}); }, content);
    // This switch has its own store method because the protection must also be applied once the
    // value is written.
    screenshot_ = new SwitchTile(
        QStringLiteral("截图保护"), design::VirelColorRole::accent, [this](bool on) { storeScreenshotProtect(on); },
        content);
    readOnly_ = new SwitchTile(
        QStringLiteral("SQL 默认只读"), design::VirelColorRole::accent,
        [this](bool on) { storeManual({.sqlReadOnlyDefault = on}); }, content);
    insecureTls_ = new SwitchTile(
        QStringLiteral("允许数据库明文 TLS 回退"), design::VirelColorRole::amber,
        [this](bool on) { storeManual({.allowInsecureDbTls = on}); }, content);
    // 60 minutes in 12 divisions makes steps of 5; the first position is 0, which autoLockLabel
    // shows as off.
    autoLock_ = new SliderTile(
        QStringLiteral("自动锁定（分钟）"), QStringLiteral("前台空闲生效；安卓切后台约 2 分钟内可粘贴，超时再锁"), 0,
        60, 12, autoLockLabel, [this](double v) { storeManual({.autoLockMinutes = nearestInteger(v)}); }, content);
    column->addWidget(connectTimeout_);
    column->addSpacing(4);
    column->addWidget(screenshot_);
    column->addWidget(readOnly_);
    column->addWidget(insecureTls_);
    column->addSpacing(4);
    column->addWidget(autoLock_);

    section(QStringLiteral("高级"));
    // 4900 rows in 49 divisions makes steps of 100, so index 9 is 1000 rows.
    queryRows_ = new SliderTile(
        QStringLiteral("查询结果上限"), QString(), 100, 5000, 49, integerLabel,
        [this](double v) { storeManual({.queryMaxRows = nearestInteger(v)}); }, content);
    column->addWidget(queryRows_);
    column->addSpacing(8);
    // The entry rows are created without a parent; adding them to the column below makes them
    // children of content, which then owns them.
    credentialsRow_ = new SettingsEntryRow(QStringLiteral("凭据库"), keyIcon(), [this] {
        openPage(pages_.credentials, &credentialsCardSize, QStringLiteral("credentialsDialog"));
    });
    hostKeysRow_ = new SettingsEntryRow(
        QStringLiteral("SSH 主机密钥"), design::VirelIcon::material(QStringLiteral("shield")),
        [this] { openPage(pages_.hostKeys, &hostKeysCardSize, QStringLiteral("hostKeysDialog")); });
    cloudSyncRow_ = new SettingsEntryRow(QStringLiteral("云同步"), cloudUploadIcon(), [this] {
        openPage(pages_.cloudSync, &cloudSyncPageCardSize, QStringLiteral("cloudSyncDialog"));
    });
    updateRow_ = new SettingsEntryRow(
        QStringLiteral("检查更新"), design::VirelIcon::material(QStringLiteral("info")), [this] { checkForUpdate(); },
        updateIcon());
    for (SettingsEntryRow* row : {credentialsRow_, hostKeysRow_, cloudSyncRow_, updateRow_}) column->addWidget(row);
    // Takes up any spare height, so that the rows stay together at the top in a tall window.
    column->addStretch(1);
    return content;
}

// Returns nullptr for balanced, which has no card, so callers must check the result.
PresetCard* SettingsPage::presetCard(SettingsPreset preset) const {
    switch (preset) {
        case SettingsPreset::simple:
            return simple_;
        case SettingsPreset::pro:
            return pro_;
        case SettingsPreset::balanced:
            break;
    }
    return nullptr;
}

ThemeCard* SettingsPage::themeCard(Appearance appearance) const {
    switch (appearance) {
        case Appearance::dark:
            return dark_;
        case Appearance::soft:
            return soft_;
        case Appearance::light:
            return light_;
    }
    return nullptr;
}

// Runs after every change, including those this page made. It must stay free of stores: the tiles'
// setters do not call back, which is what keeps a change from setting off another one.
void SettingsPage::showSettings() {
    const AppSettings& s = settings_->state();
    simple_->setSelected(s.preset == SettingsPreset::simple);
    pro_->setSelected(s.preset == SettingsPreset::pro);
    dark_->setSelected(s.appearance == Appearance::dark);
    soft_->setSelected(s.appearance == Appearance::soft);
    light_->setSelected(s.appearance == Appearance::light);
    fontSize_->setValue(s.terminalFontSize);
    metricsPoll_->setValue(s.hostMetricsPollSec);
    connectTimeout_->setValue(s.connectTimeoutSec);
    autoLock_->setValue(s.autoLockMinutes);
    queryRows_->setValue(s.queryMaxRows);
    // A tile's own callback hangs on clicked, which setChecked does not emit. The blocker also
    // silences toggled, so that anything listening to it does not take a refresh for a change by
    // the user.
    const std::pair<SwitchTile*, bool> switches[] = {
        {screenshot_, s.screenshotProtect}, {readOnly_, s.sqlReadOnlyDefault}, {insecureTls_, s.allowInsecureDbTls}};
    for (const auto& [tile, on] : switches) {
        const QSignalBlocker blocker(tile);
        tile->setChecked(on);
    }
}

// Takes the changes by value to add the preset to them, overwriting one the caller set. Both go
// into a single update: a font size of 14 is stored together with balanced, never one without the
// other. The copy starts from the notifier's state, not from what the tiles show.
void SettingsPage::storeManual(AppSettings::Changes changes) {
    changes.preset = SettingsPreset::balanced;
    lastStored_ = settings_->update(settings_->state().copyWith(changes));
}

// The store comes first because it replaces lastStored_; the other way round the hook would wait
// on an earlier write. The task returned by protectAfterStore is dropped on purpose: a QCoro task
// starts at once and runs on without its handle.
void SettingsPage::storeScreenshotProtect(bool enabled) {
    storeManual({.screenshotProtect = enabled});
    protectAfterStore(lastStored_, protectScreenshots_, enabled);
}

// Leaves the preset out of the changes, so choosing a theme does not turn simple or pro into
// balanced.
void SettingsPage::storeAppearance(Appearance appearance) {
    lastStored_ = settings_->update(settings_->state().copyWith({.appearance = appearance}));
}

void SettingsPage::applyPreset(SettingsPreset preset) { lastStored_ = settings_->applyPreset(preset); }

// The first loop looks for the nearest AppShell above the page; parentWidget also crosses from a
// dialog to its parent. Without a shell, the page's own window is the host.
QWidget* SettingsPage::dialogHost() const {
    QWidget* shell = nullptr;
    for (QWidget* w = parentWidget(); w && !shell; w = w->parentWidget()) {
        if (qobject_cast<AppShell*>(w)) shell = w;
    }
    if (!shell) return window();
    QWidget* seen = window();
    // Climbs from the page's window to see whether the shell is above it. For a page in a dialog
    // parented to the shell it is, and the dialog is returned. For a page embedded in a shell that
    // sits inside a main window, the climb starts above the shell and misses it, so the shell is
    // returned.
    for (QWidget* w = seen; w; w = w->parentWidget()) {
        if (w == shell) return seen;
    }
    return shell;
}

// An empty factory or a null page ends the call before any dialog is made. The cardSize function
// is kept by the dialog's size callback, so it has to be a plain function and not something tied
// to this call.
void SettingsPage::openPage(const ShellPageFactory& factory, QSize (*cardSize)(QSize, const QWidget*),
                            const QString& name) {
    if (!factory) return;
    QWidget* page = factory(container_);
    if (!page) return;
    // The size callback can outlive the page, so it holds a guarded pointer; cardSize then
    // receives null instead of a dangling pointer.
    QPointer<QWidget> shown(page);
    auto* dialog = new ShellDialog(
        page, [shown, cardSize](QSize window) { return cardSize(window, shown.data()); }, dialogHost(),
        ShellDialog::CardFrame::page);
    dialog->setObjectName(name);
    // No pointer to the dialog is kept here, so it deletes itself on closing, and the next opening
    // asks the factory again.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

QCoro::Task<void> SettingsPage::checkForUpdate() {
    // One check at a time: the answer takes a moment, and a second tap must not stack a second dialog.
    if (!pages_.checkForUpdate || checkingUpdate_) co_return;
    // The page may be destroyed while the check is awaited, and the coroutine still resumes; the
    // guarded pointer tells it whether the member may be touched.
    QPointer<SettingsPage> self(this);
    checkingUpdate_ = true;
    // An exception is logged and goes no further, so that the flag below is still cleared and the
    // row answers the next tap.
    try {
        QCoro::Task<void> checking = pages_.checkForUpdate(container_, dialogHost());
        co_await std::move(checking);
    } catch (const std::exception& e) {
        logError(QStringLiteral("update check failed"), e);
    }
    if (self) checkingUpdate_ = false;
}

// The palette is looked up on each paint, so a repaint after a change of appearance uses the new
// surface colour.
void SettingsPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), design::VirelPalette::of(this).surface());
}

}  // namespace virel
