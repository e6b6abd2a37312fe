/*
 * Builds the header row once, in the constructor: status dot, two stacked labels, a stretch, then
 * three icon buttons. Presses go straight from each button to the callback given for it, so the
 * bar holds no state about locking, creating or settings. Painting adds just the bottom line and
 * leaves the rest to whatever lies behind the bar.
 */
#include "app/features/shell/brand_bar.h"

#include "app/features/shell/shell_icon_look.h"
#include "virel_design/src/controls/status_pulse.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace virel {

using design::VirelColorRole;
using design::VirelIcon;

// The three callbacks share one type, so swapping two at a call site still compiles. Their order
// here (lock, create, settings) differs from the order of the buttons on screen (create, settings,
// lock).
BrandBar::BrandBar(std::function<void()> onLock, std::function<void()> onCreate, std::function<void()> onSettings,
                   QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("brandBar"));
    auto* row = new QHBoxLayout(this);
    // The bottom margin keeps the row clear of the line painted along the bottom edge.
    row->setContentsMargins(16, 10, 8, 11);
    // With no automatic spacing, the gaps in the row are those added by hand, such as the 12 px
    // after the dot.
    row->setSpacing(0);

    auto* dot = new design::StatusPulse(design::VirelStatus::online, 10, this);
    dot->setObjectName(QStringLiteral("brandPulse"));
    row->addWidget(dot, 0, Qt::AlignVCenter);
    row->addSpacing(12);

    auto* titles = new QVBoxLayout;
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(2);
    auto* title = new design::VirelLabel(QStringLiteral("Velmora"), design::interfaceFont(20, 700, 3),
                                         VirelColorRole::accent, this);
    title->setObjectName(QStringLiteral("brandTitle"));
    auto* subtitle = new design::VirelLabel(QStringLiteral("运维工作台"), design::interfaceFont(11),
                                            VirelColorRole::textSecondary, this);
    subtitle->setObjectName(QStringLiteral("brandSubtitle"));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    row->addLayout(titles);
    // The stretch takes up the spare width, which keeps the titles at the leading edge and the
    // buttons at the trailing one.
    row->addStretch(1);

    create_ = new design::IconButton(VirelIcon::material(QStringLiteral("add_box")), VirelColorRole::accent,
                                     QStringLiteral("新建"), shellIconLook(18), std::move(onCreate), this);
    settings_ = new design::IconButton(VirelIcon::material(QStringLiteral("settings")), VirelColorRole::textSecondary,
                                       QStringLiteral("设置"), shellIconLook(18), std::move(onSettings), this);
    lock_ = new design::IconButton(VirelIcon::material(QStringLiteral("lock")), VirelColorRole::textSecondary,
                                   QStringLiteral("锁定"), shellIconLook(18), std::move(onLock), this);
    create_->setObjectName(QStringLiteral("brandCreate"));
    settings_->setObjectName(QStringLiteral("brandSettings"));
    lock_->setObjectName(QStringLiteral("brandLock"));
    row->addWidget(create_, 0, Qt::AlignVCenter);
    row->addWidget(settings_, 0, Qt::AlignVCenter);
    row->addWidget(lock_, 0, Qt::AlignVCenter);
}

void BrandBar::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QPainter p(this);
    // Rows count from 0, so a bar 60 px high has its line at y = 59. The palette is looked up on
    // each paint rather than stored.
    p.fillRect(QRect(0, height() - 1, width(), 1), palette.border());
}

}  // namespace virel
