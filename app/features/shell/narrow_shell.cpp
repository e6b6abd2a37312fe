/*
 * Paints the bottom destinations and assembles the narrow layout around them: a fixed bar above, a
 * stack of three areas in the middle, a fixed row of destinations below. One tab number ties it
 * all together, since an area, its destination and the value handed to onTabChosen share the same
 * index. A click travels out through onTabChosen and changes nothing here; the display moves when
 * setSelectedTab is called, which switches the stack and updates the destinations in one go, so
 * the two cannot disagree.
 */
#include "app/features/shell/narrow_shell.h"

#include "app/features/shell/shell_icon_look.h"
#include "virel_design/src/controls/edged_bar.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_icon.h"
#include "virel_design/src/virel_palette.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace virel {

using design::VirelColorRole;
using design::VirelIcon;
using design::VirelPalette;

namespace {

constexpr int kIndicatorWidth = 56;
constexpr int kIndicatorHeight = 28;
constexpr int kNavIconSize = 22;

// The weight follows the selection, so the same label has two widths; sizeHint measures the
// heavier one.
QFont navLabelFont(bool selected) { return design::interfaceFont(12, selected ? 600 : 500); }

// The zero margins and spacing let a single widget added to this layout cover the whole area.
QWidget* slotArea(QWidget* parent, const QString& name) {
    auto* area = new QWidget(parent);
    area->setObjectName(name);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return area;
}

}  // namespace

NavDestination::NavDestination(const QString& label, const QString& iconName, QWidget* parent)
    : QAbstractButton(parent), iconName_(iconName) {
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    // Focus comes by Tab and not by click, so clicking a destination neither takes the keyboard
    // from another widget nor brings up the focus ring.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void NavDestination::setSelected(bool selected) {
    // setSelectedTab calls this on each destination for every change; those that keep their state
    // skip the repaint.
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

QSize NavDestination::sizeHint() const {
    // Measured in the selected weight whatever the state, so the hint stays the same when the
    // selection moves. A label 70.3 wide gives 71 + 16 = 87; one of 30 falls back to the
    // indicator, 56 + 16 = 72.
    const QFontMetricsF fm(navLabelFont(true));
    const int w = std::max(kIndicatorWidth, static_cast<int>(std::ceil(fm.horizontalAdvance(text())))) + 16;
    return QSize(w, NarrowShell::kNavBarHeight);
}

// Narrower than the hint: a tight bar may squeeze a destination down to its indicator, and
// paintEvent then elides the label.
QSize NavDestination::minimumSizeHint() const { return QSize(kIndicatorWidth, NarrowShell::kNavBarHeight); }

void NavDestination::paintEvent(QPaintEvent*) {
    const VirelPalette palette = VirelPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = navLabelFont(selected_);
    const QFontMetricsF fm(font);
    const double gap = 4;
    // Indicator, gap and label are centred as one block. With a font height of 16 the block is 28
    // + 4 + 16 = 48, so in a widget 63 high it starts at 7.5.
    const double block = kIndicatorHeight + gap + fm.height();
    const double top = (height() - block) / 2.0;
    const QRectF indicator((width() - kIndicatorWidth) / 2.0, top, kIndicatorWidth, kIndicatorHeight);
    if (selected_) {
        QPainterPath pill;
        pill.addRoundedRect(indicator, kIndicatorHeight / 2.0, kIndicatorHeight / 2.0);
        p.fillPath(pill, design::withAlpha(palette.accent(), 0.2));
    }
    if (hasFocus()) {
        p.setPen(QPen(design::withAlpha(palette.accent(), 0.6), 1.0));
        // The ring lies 2 outside the indicator, and its radius grows by the same 2 (14 to 16) so
        // that both curves stay parallel.
        p.drawRoundedRect(indicator.adjusted(-2, -2, 2, 2), kIndicatorHeight / 2.0 + 2, kIndicatorHeight / 2.0 + 2);
    }
    const QColor iconColor = selected_ ? palette.accent() : palette.textSecondary();
    const QRectF iconBox(indicator.center().x() - kNavIconSize / 2.0, indicator.center().y() - kNavIconSize / 2.0,
                         kNavIconSize, kNavIconSize);
    VirelIcon::material(iconName_).paint(p, iconBox, iconColor);
    p.setFont(font);
    p.setPen(selected_ ? palette.text() : palette.textSecondary());
    // The label may use the full width, not just the indicator's. Eliding uses the metrics of the
    // font set on the painter, so the shortened text fits as drawn.
    p.drawText(QRectF(0, indicator.bottom() + gap, width(), fm.height()), Qt::AlignHCenter | Qt::AlignVCenter,
               fm.elidedText(text(), Qt::ElideRight, width()));
}

NarrowShell::NarrowShell(std::function<void()> onCreate, std::function<void()> onLock,
                         std::function<void(int)> onTabChosen, QWidget* settingsPage, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("narrowShell"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    appBar_ = new design::EdgedBar(VirelColorRole::surface, design::BarEdge::bottom, this);
    appBar_->setObjectName(QStringLiteral("narrowAppBar"));
    appBar_->setFixedHeight(kAppBarHeight);
    auto* bar = new QHBoxLayout(appBar_);
    bar->setContentsMargins(16, 6, 4, 7);
    bar->setSpacing(0);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    auto* title = new design::VirelLabel(QStringLiteral("Velmora"), design::interfaceFont(18, 700, 2),
                                         VirelColorRole::text, appBar_);
    title->setObjectName(QStringLiteral("narrowTitle"));
    auto* subtitle = new design::VirelLabel(QStringLiteral("运维工作台"), design::interfaceFont(11),
                                            VirelColorRole::textSecondary, appBar_);
    subtitle->setObjectName(QStringLiteral("narrowSubtitle"));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    bar->addLayout(titles);
    // Takes up the spare width, which keeps the titles at the left and the two buttons at the
    // right.
    bar->addStretch(1);
    create_ = new design::IconButton(VirelIcon::material(QStringLiteral("add")), VirelColorRole::accent,
                                     QStringLiteral("新建资产"), shellIconLook(22), std::move(onCreate), appBar_);
    create_->setObjectName(QStringLiteral("narrowCreate"));
    lock_ = new design::IconButton(VirelIcon::material(QStringLiteral("lock")), VirelColorRole::textSecondary,
                                   QStringLiteral("锁定"), shellIconLook(20), std::move(onLock), appBar_);
    lock_->setObjectName(QStringLiteral("narrowLock"));
    bar->addWidget(create_, 0, Qt::AlignVCenter);
    bar->addWidget(lock_, 0, Qt::AlignVCenter);
    column->addWidget(appBar_);

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("narrowBody"));
    auto* stack = new QStackedLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    // The order must match kAssetsTab, kSessionsTab and kSettingsTab, because these constants
    // index the list and the stack's pages alike.
    areas_ = {slotArea(body, QStringLiteral("narrowAssets")), slotArea(body, QStringLiteral("narrowSessions")),
              slotArea(body, QStringLiteral("narrowSettings"))};
    // Adding the page to the layout makes it a child of the area, which then owns it.
    if (settingsPage) areas_[kSettingsTab]->layout()->addWidget(settingsPage);
    for (QWidget* area : std::as_const(areas_)) stack->addWidget(area);
    column->addWidget(body, 1);

    navBar_ = new design::EdgedBar(VirelColorRole::surface, design::BarEdge::top, this);
    navBar_->setObjectName(QStringLiteral("narrowNavigation"));
    navBar_->setFixedHeight(kNavBarHeight);
    auto* nav = new QHBoxLayout(navBar_);
    nav->setContentsMargins(8, 1, 8, 0);
    nav->setSpacing(0);
    // Label and icon name of each destination. The position is the tab number that a click
    // reports, so it has to follow the order of areas_.
    const QList<std::pair<QString, QString>> destinations = {{QStringLiteral("资产"), QStringLiteral("inventory_2")},
                                                             {QStringLiteral("会话"), QStringLiteral("terminal")},
                                                             {QStringLiteral("设置"), QStringLiteral("tune")}};
    for (int i = 0; i < destinations.size(); ++i) {
        auto* destination = new NavDestination(destinations[i].first, destinations[i].second, navBar_);
        destination->setObjectName(QStringLiteral("narrowDestination%1").arg(i));
        // Each handler holds its own copy of onTabChosen, which is why it is not moved like the
        // other two callbacks.
        connect(destination, &QAbstractButton::clicked, this, [onTabChosen, i] {
            if (onTabChosen) onTabChosen(i);
        });
        nav->addWidget(destination, 1);
        destinations_.append(destination);
    }
    column->addWidget(navBar_);
    // selected_ already holds this value, but no destination is marked yet; the call needs areas_
    // and destinations_ filled, so it comes last.
    setSelectedTab(kAssetsTab);
}

void NarrowShell::setSelectedTab(int tab) {
    // An out-of-range tab is pulled to the nearest one: -1 becomes 0 and 7 becomes 2.
    selected_ = std::clamp(tab, 0, static_cast<int>(areas_.size()) - 1);
    // The stack is not kept as a member; it is reached as the layout of the areas' common parent.
    // The unchecked cast holds only while the constructor gives that parent a QStackedLayout.
    static_cast<QStackedLayout*>(areas_[0]->parentWidget()->layout())->setCurrentIndex(selected_);
    for (int i = 0; i < destinations_.size(); ++i) destinations_[i]->setSelected(i == selected_);
}

}  // namespace virel
