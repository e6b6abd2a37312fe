/*
 * Builds the bar's chips and title once; afterwards present() is what moves them to a new state. A
 * click on a chip only calls the owner's callback and stores nothing here, so the owner has to
 * call present() to show the outcome. The bottom line is painted by the bar itself, in the one
 * pixel the layout's lower margin keeps free.
 */
#include "app/features/database/db_chrome_bar.h"

#include "app/features/database/tab_chip.h"
#include "virel_design/src/controls/category_chip.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QHBoxLayout>
#include <QPainter>

namespace virel {

DbChromeBar::DbChromeBar(std::function<void(bool readOnly)> onReadOnly, std::function<void(WorkTab)> onTab,
                         QWidget* parent)
    : QWidget(parent), onReadOnly_(std::move(onReadOnly)) {
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 1);
    row->setSpacing(10);
    readOnly_ = new design::CategoryChip(
        QStringLiteral("只读"), true,
        [this] {
            // Asks for the opposite of the value last presented. Two clicks before the next
            // present() therefore request the same value.
            if (onReadOnly_) onReadOnly_(!readOnlyValue_);
        },
        design::VirelColorRole::success, {}, this);
    title_ = new design::VirelLabel(QString(), design::monoFont(12), design::VirelColorRole::textSecondary, this);
    // The Ignored width keeps a long title from widening the bar; present() puts the full text in
    // the tooltip.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(readOnly_, 0, Qt::AlignVCenter);
    row->addWidget(title_, 1);
    // The order must match the numeric values of WorkTab, because present() and tabChip() use
    // int(tab) as the index into tabs_.
    const std::pair<const char*, WorkTab> tabs[] = {
        {"数据", WorkTab::data}, {"结构", WorkTab::structure}, {"属性", WorkTab::props}, {"SQL", WorkTab::sql}};
    for (const auto& [label, tab] : tabs) {
        auto* chip = new TabChip(
            QString::fromUtf8(label), [onTab, tab = tab] { onTab(tab); }, this);
        tabs_.append(chip);
        row->addWidget(chip, 0, Qt::AlignBottom);
    }
}

void DbChromeBar::present(bool readOnly, bool busy, const QString& title, WorkTab tab) {
    readOnlyValue_ = readOnly;
    readOnly_->setSelected(readOnly);
    readOnly_->setEnabled(!busy);
    title_->setText(title);
    title_->setToolTip(title);
    for (int i = 0; i < tabs_.size(); ++i) tabs_[i]->setSelected(i == int(tab));
}

void DbChromeBar::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), palette.border());
}

}  // namespace virel
