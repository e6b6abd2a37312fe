/*
 * Builds a page that shows the controls side by side in their variants, and a sample form dialog.
 * Small builders each return one widget without a parent; row() and column() arrange such widgets,
 * section() puts a titled panel around them, and buildGalleryPage() places the sections in two
 * columns. Adding a widget to an installed layout hands it to that layout's parent widget, so the
 * tree is put together from the leaves up and no builder keeps a pointer afterwards. The callbacks
 * are empty, so clicking a sample runs no action.
 */
#include "tests/virel_design/gallery/gallery_page.h"

#include "virel_design/src/controls/category_chip.h"
#include "virel_design/src/controls/empty_guide.h"
#include "virel_design/src/controls/hud_panel.h"
#include "virel_design/src/controls/quick_action_bar.h"
#include "virel_design/src/controls/resizable_split.h"
#include "virel_design/src/controls/scan_divider.h"
#include "virel_design/src/controls/section_header.h"
#include "virel_design/src/controls/status_pulse.h"
#include "virel_design/src/controls/type_badge.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/controls/virel_dialog_actions.h"
#include "virel_design/src/controls/virel_dialog_scroll_body.h"
#include "virel_design/src/controls/virel_dialog_shell.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace virel::test {

using namespace virel::design;

namespace {

// The items must be fresh widgets, since a widget has one parent and sits in one layout. The
// returned widget has no parent, so the caller has to place or delete it.
QWidget* row(std::initializer_list<QWidget*> items, int spacing = 10) {
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (QWidget* item : items) l->addWidget(item, 0, Qt::AlignVCenter);
    // Takes up the spare width, so the items stay packed at the left instead of spreading out.
    l->addStretch();
    return w;
}

QWidget* column(std::initializer_list<QWidget*> items, int spacing = 10) {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    // No alignment is given, so unlike in row() an item may fill the whole cell, which the
    // full-width button in buttons() relies on.
    for (QWidget* item : items) l->addWidget(item);
    return w;
}

VirelLabel* caption(const QString& text) {
    return new VirelLabel(text, interfaceFont(12), VirelColorRole::textSecondary);
}

// A titled panel around one section of the gallery.
HudPanel* section(const QString& title, QWidget* content) {
    auto* panel = new HudPanel(content);
    panel->setTitle(title);
    return panel;
}

QWidget* buttons() {
    const auto add = VirelIcon::material(QStringLiteral("add"));
    auto* enabled = row({new VirelButton(
                             QStringLiteral("新建资产"), [] {}, VirelButtonVariant::primary, add),
                         new VirelButton(
                             QStringLiteral("ssh"), [] {}, VirelButtonVariant::ghost),
                         new VirelButton(
                             QStringLiteral("删除"), [] {}, VirelButtonVariant::danger)});
    // Here the callback is empty, while the row above passes a lambda that does nothing. Neither
    // acts on a click, but a control can tell an empty callback from a set one.
    auto* disabled = row({new VirelButton(QStringLiteral("新建资产"), {}, VirelButtonVariant::primary, add),
                          new VirelButton(QStringLiteral("ssh"), {}, VirelButtonVariant::ghost),
                          new VirelButton(QStringLiteral("删除"), {}, VirelButtonVariant::danger)});
    // Goes straight into column(), because the trailing stretch of row() would compete with it for
    // the width.
    auto* wide = new VirelButton(
        QStringLiteral("expand: full width"), [] {}, VirelButtonVariant::primary, {}, true);
    return column({enabled, disabled, wide});
}

QWidget* chips() {
    // The four chips mix the flag with the optional arguments: the first two leave out colour and
    // icon, the third gives both, and the fourth passes std::nullopt to skip the colour and still
    // reach the icon.
    return row(
        {new CategoryChip(QStringLiteral("全部"), true, [] {}), new CategoryChip(QStringLiteral("MySQL"), false, [] {}),
         new CategoryChip(
             QStringLiteral("宝塔"), true, [] {}, VirelColor(QColor(0x20, 0xB2, 0xAA)),
             VirelIcon::material(QStringLiteral("dashboard_customize"))),
         new CategoryChip(
             QStringLiteral("Redis"), false, [] {}, std::nullopt, VirelIcon::material(QStringLiteral("memory")))},
        8);
}

QWidget* badges() {
    const VirelAssetKind kinds[] = {VirelAssetKind::host,  VirelAssetKind::mysql, VirelAssetKind::postgres,
                                    VirelAssetKind::redis, VirelAssetKind::note,  VirelAssetKind::database,
                                    VirelAssetKind::baota};
    // Both rows are laid out by hand because row() takes a fixed list and cannot be filled from a
    // loop.
    auto* regular = new QWidget;
    auto* rl = new QHBoxLayout(regular);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(8);
    auto* compact = new QWidget;
    auto* cl = new QHBoxLayout(compact);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(8);
    // Each kind needs two separate badges, one per row, as one widget cannot sit in both. A new
    // kind has to be added to the array above to appear here.
    for (VirelAssetKind k : kinds) {
        rl->addWidget(new TypeBadge(k, false));
        cl->addWidget(new TypeBadge(k, true));
    }
    // Must come after the loop, so that the stretch ends up behind the last badge.
    rl->addStretch();
    cl->addStretch();
    return column({regular, compact}, 8);
}

QWidget* quickActions() {
    // The entries differ on purpose: the first has the flag set, the last two have no icon, and
    // the last has no callback either.
    return new QuickActionBar(VirelAssetKind::host,
                              {{QStringLiteral("SSH"), [] {}, VirelIcon::material(QStringLiteral("dns")), true},
                               {QStringLiteral("SFTP"), [] {}, VirelIcon::material(QStringLiteral("storage")), false},
                               {QStringLiteral("编辑"), [] {}, {}, false},
                               {QStringLiteral("备注"), {}, {}, false}});
}

QWidget* headers() {
    // The numbers 12, 3 and 0 cover two digits, one digit and zero.
    return column({new SectionHeader(QStringLiteral("主机 hosts"), 12, VirelColorRole::accent),
                   new SectionHeader(QStringLiteral("数据库"), 3, VirelColorRole::amber),
                   new SectionHeader(QStringLiteral("备注"), 0, VirelColorRole::textMuted), new ScanDivider},
                  8);
}

QWidget* pulses() {
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    const std::pair<VirelStatus, const char*> statuses[] = {{VirelStatus::idle, "idle"},
                                                            {VirelStatus::connecting, "connecting"},
                                                            {VirelStatus::online, "online"},
                                                            {VirelStatus::warning, "warning"},
                                                            {VirelStatus::offline, "offline"}};
    for (const auto& [status, name] : statuses) {
        l->addWidget(new StatusPulse(status, 8), 0, Qt::AlignVCenter);
        l->addWidget(caption(QLatin1String(name)), 0, Qt::AlignVCenter);
        // Added to the ordinary 6 px spacing, so a name stands closer to its own dot than to the
        // next one.
        l->addSpacing(12);
    }
    // Repeats online at 14 instead of 8, to show the same status at a second size.
    l->addWidget(new StatusPulse(VirelStatus::online, 14), 0, Qt::AlignVCenter);
    l->addStretch();
    return w;
}

QWidget* panels() {
    // The three panels cover a title with a trailing widget, a highlighted panel with title and
    // footer, and one with content alone.
    auto* plain = new HudPanel(caption(QStringLiteral("CPU 12.5%  内存 3.2 / 7.7 GiB")));
    plain->setTitle(QStringLiteral("host metrics"));
    plain->setTrailing(new StatusPulse(VirelStatus::connecting, 8));
    auto* metrics =
        new VirelLabel(QStringLiteral("load 0.42 0.38 0.35   /dev/sda1 71%"), monoFont(13), VirelColorRole::text);
    auto* highlighted = new HudPanel(metrics);
    highlighted->setTitle(QStringLiteral("磁盘与负载"));
    highlighted->setHighlighted(true);
    // Wrapped in row() so that the button keeps to the left of the footer instead of filling it.
    highlighted->setFooter(row({new VirelButton(
        QStringLiteral("刷新"), [] {}, VirelButtonVariant::ghost)}));
    auto* untitled = new HudPanel(caption(QStringLiteral("no title, no footer")));
    return column({plain, highlighted, untitled});
}

QWidget* guides() {
    auto* withSteps =
        new EmptyGuide(QStringLiteral("还没有资产"), QStringLiteral("按下面的步骤添加第一台主机"),
                       {{QStringLiteral("添加凭据"), QStringLiteral("密码、私钥或令牌，加密保存在本地保险库")},
                        {QStringLiteral("添加主机"), QStringLiteral("填写地址、端口与用户名")}},
                       [] {});
    // The counterpart without description or steps, which shows the guide with its optional parts
    // empty.
    auto* bare = new EmptyGuide(QStringLiteral("没有匹配的资产"), QString(), {}, [] {});
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(16);
    l->addWidget(new HudPanel(withSteps), 1);
    // Equal stretch factors share the width evenly. The alignment keeps this shorter panel at its
    // own height; without it the panel would be stretched to match its neighbour.
    l->addWidget(new HudPanel(bare), 1, Qt::AlignTop);
    return w;
}

QWidget* actions() {
    auto* normal = new VirelDialogActions(
        QStringLiteral("保存"), [] {}, [] {});
    auto* busy = new VirelDialogActions(
        QStringLiteral("保存"), [] {}, [] {}, true);
    // Equal fixed widths make the normal and busy states comparable. With the 10 px gap, 350 px
    // remain for the buttons of the normal one, about 117 for cancel and 233 for confirm.
    normal->setFixedWidth(360);
    busy->setFixedWidth(360);
    return row({normal, busy}, 24);
}

QWidget* pane(const QString& text) {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(10, 10, 10, 10);
    l->addWidget(caption(text));
    // Keeps the caption at the top when the pane is taller than its text.
    l->addStretch();
    return w;
}

QWidget* splits() {
    const ResizableSplit::Options options{340, 220, 520, QStringLiteral("收起资源栏"), QStringLiteral("展开资源栏")};
    // The leading pane is passed as a function that builds it, the trailing one as a finished
    // widget. The lambda captures nothing, so it stays valid after splits() returns, and each call
    // makes a new pane.
    auto* expanded = new ResizableSplit([] { return pane(QStringLiteral("资源栏 (leading)")); },
                                        pane(QStringLiteral("会话区 (trailing)")), options);
    expanded->setFixedSize(640, 90);
    // Same options and size as above; the final argument makes this one start collapsed.
    auto* collapsed = new ResizableSplit([] { return pane(QStringLiteral("资源栏")); },
                                         pane(QStringLiteral("会话区：资源栏已收起")), options, true);
    collapsed->setFixedSize(640, 90);
    return column({expanded, collapsed});
}

QWidget* standardWidgets() {
    // Plain Qt widgets with no styling set here, so their look comes from the application or an
    // ancestor widget.
    auto* edit = new QLineEdit(QStringLiteral("192.168.1.20"));
    auto* empty = new QLineEdit;
    // Qt shows a placeholder only while the field has no text, hence a second, empty edit beside
    // the filled one.
    empty->setPlaceholderText(QStringLiteral("主机地址"));
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("均衡 balanced"), QStringLiteral("简洁"), QStringLiteral("专业")});
    auto* outlined = new QPushButton(QStringLiteral("浏览…"));
    auto* flat = new QPushButton(QStringLiteral("了解更多"));
    flat->setFlat(true);
    auto* check = new QCheckBox(QStringLiteral("只读模式"));
    check->setChecked(true);
    auto* label = new QLabel(QStringLiteral("标准控件 QLabel"));
    // A QLineEdit expands horizontally by default and would otherwise take the spare width of the
    // row.
    edit->setFixedWidth(180);
    empty->setFixedWidth(160);
    return column({row({edit, empty, combo}), row({outlined, flat, check, label})});
}

}  // namespace

// Returns the page without a parent and without showing it; both are up to the caller, and
// deleting the page deletes the whole tree.
QWidget* buildGalleryPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("gallery"));
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);
    auto* left = column(
        {section(QStringLiteral("VirelButton"), buttons()), section(QStringLiteral("CategoryChip"), chips()),
         section(QStringLiteral("TypeBadge"), badges()), section(QStringLiteral("QuickActionBar"), quickActions()),
         section(QStringLiteral("SectionHeader · ScanDivider"), headers()),
         section(QStringLiteral("StatusPulse"), pulses()),
         section(QStringLiteral("标准控件 standard widgets"), standardWidgets())},
        16);
    auto* right = column(
        {section(QStringLiteral("HudPanel"), panels()), section(QStringLiteral("EmptyGuide"), guides()),
         section(QStringLiteral("VirelDialogActions"), actions()), section(QStringLiteral("ResizableSplit"), splits())},
        16);
    // The grid row is as tall as the taller column. Top alignment keeps the shorter one from being
    // stretched and its sections from being pulled apart.
    grid->addWidget(left, 0, 0, Qt::AlignTop);
    grid->addWidget(right, 0, 1, Qt::AlignTop);
    // These are lower limits, not fixed widths. With the 16 px gap and 20 px margins the page
    // needs at least 620 + 16 + 720 + 40 = 1396 px.
    grid->setColumnMinimumWidth(0, 620);
    grid->setColumnMinimumWidth(1, 720);
    return page;
}

// Returns the dialog without calling show(), so the caller does that. The busy flag goes to the
// action row alone; the form fields stay the same in both states.
QWidget* buildGalleryDialog(QWidget* window, bool busy) {
    auto* form = new QWidget;
    auto* l = new QVBoxLayout(form);
    l->setContentsMargins(16, 12, 16, 12);
    l->setSpacing(8);
    for (const char* field : {"名称", "主机", "端口", "用户名"}) {
        // The names are UTF-8 bytes, three for each of these characters, so they need fromUtf8;
        // the Latin-1 conversion used in pulses() suits only its ASCII names and would turn one
        // character into three here.
        l->addWidget(new VirelLabel(QString::fromUtf8(field), interfaceFont(12), VirelColorRole::textSecondary));
        auto* edit = new QLineEdit;
        edit->setPlaceholderText(QString::fromUtf8(field));
        l->addWidget(edit);
    }
    auto* dialog = new VirelDialogShell(QStringLiteral("编辑资产"), new VirelDialogScrollBody(form),
                                        new VirelDialogActions(
                                            QStringLiteral("保存"), [] {}, [] {}, busy),
                                        new TypeBadge(VirelAssetKind::host, true), 560, window);
    return dialog;
}

}  // namespace virel::test
