/*
 * Builds a header with two buttons above a column of filter rows and keeps those rows matched to
 * the caller's filter list. Clicks are only reported through the callbacks in actions_; the rows
 * on show change with the next present(), which reuses the row of a filter it already knows.
 * byFilter_ finds a row by its filter's address and order_ holds the rows as laid out, so both
 * must change together.
 */
#include "app/features/database/filter_panel.h"

#include "app/features/database/database_icons.h"
#include "app/features/database/filter_row.h"
#include "virel_design/src/controls/text_button.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace virel {

FilterPanel::FilterPanel(Actions actions, QWidget* parent)
    : design::EdgedBar(design::VirelColorRole::panel, design::BarEdge::bottom, parent), actions_(std::move(actions)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 9);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* title = new design::VirelLabel(QStringLiteral("服务端条件筛选（参数化，防注入）"),
                                         design::interfaceFont(11, 600), design::VirelColorRole::textSecondary, this);
    design::TextButtonLook addLook;
    addLook.icon = design::VirelIcon::material(QStringLiteral("add"));
    addLook.height = 32;
    addLook.padding = 10;
    add_ = new design::TextButton(QStringLiteral("条件"), addLook, this);
    connect(add_, &QAbstractButton::clicked, this, [this] {
        if (actions_.add) actions_.add();
    });
    apply_ = new design::VirelButton(QStringLiteral("应用"), {}, design::VirelButtonVariant::primary, checkIcon(),
                                     false, this);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(add_);
    header->addWidget(apply_);
    column->addLayout(header);
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(6);
    column->addLayout(rowsLayout_);
}

void FilterPanel::present(const ServerFilters& filters, const QStringList& columns, bool busy) {
    add_->setEnabled(!columns.isEmpty());
    apply_->setOnPressed(busy ? std::function<void()>() : [this] {
        if (actions_.apply) actions_.apply();
    });

    QHash<const SqlColumnFilter*, FilterRow*> kept;
    QList<FilterRow*> order;
    for (const std::shared_ptr<SqlColumnFilter>& filter : filters) {
        // take() empties the map as it goes: rows still in byFilter_ after the loop belong to
        // filters no longer in the list.
        FilterRow* row = byFilter_.take(filter.get());
        if (!row) {
            row = new FilterRow(
                filter, columns,
                [this] {
                    if (actions_.changed) actions_.changed();
                },
                [this, key = filter.get()] {
                    // The index is looked up at the click, not stored: once A is gone from A, B,
                    // C, the button of C reports 1, not 2. The key is only compared, and the row's
                    // share of the filter keeps that address from being reused.
                    const int at = int(order_.indexOf(byFilter_.value(key)));
                    if (at >= 0 && actions_.remove) actions_.remove(at);
                },
                this);
        } else {
            row->present(filter, columns);
        }
        kept.insert(filter.get(), row);
        order.append(row);
    }
    // Rows of filters that are gone.
    for (FilterRow* gone : std::as_const(byFilter_)) gone->deleteLater();
    for (FilterRow* gone : std::as_const(byFilter_)) gone->hide();
    byFilter_ = std::move(kept);
    // An unchanged order leaves the layout alone. Otherwise all old rows are taken out and the new
    // order is added; order_ may still name rows due for deletion, which are valid until the event
    // loop runs.
    if (order != order_) {
        for (FilterRow* row : order_) rowsLayout_->removeWidget(row);
        for (FilterRow* row : order) {
            rowsLayout_->addWidget(row);
            // A layout shows a new child only on a later turn of the event loop.
            row->show();
        }
        order_ = std::move(order);
    }
}

}  // namespace virel
