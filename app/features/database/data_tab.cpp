/*
 * Shows one browse page of a table from a state that is handed in whole. Two stacked layouts are
 * nested: the outer one chooses between placeholder and content, the inner one between spinner,
 * empty body and grid. present() passes the state down to toolbar, panel and grid, while user
 * actions go back up through the callbacks in actions_. The tab remembers what the grid was last
 * filled with, so that repeated calls do not fill it again.
 */
#include "app/features/database/data_tab.h"

#include "app/features/database/result_grid.h"
#include "virel_design/src/controls/busy_spinner.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"

#include <QGridLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace virel {

DataTab::DataTab(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
    stack_ = new QStackedLayout(this);
    placeholder_ = new design::VirelLabel(QStringLiteral("选择表"), design::interfaceFont(13),
                                          design::VirelColorRole::textMuted, this);
    placeholder_->setAlignment(Qt::AlignHCenter);
    auto* placeholderHost = new QWidget(this);
    auto* centre = new QGridLayout(placeholderHost);
    // Adding the label makes placeholderHost its parent, which is how present() finds the stack
    // page to show.
    centre->addWidget(placeholder_, 0, 0, Qt::AlignCenter);
    stack_->addWidget(placeholderHost);

    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    toolbar_ = new DataToolbar(actions_.toolbar, content_);
    panel_ = new FilterPanel(actions_.panel, content_);
    panel_->hide();
    auto* bodyHost = new QWidget(content_);
    body_ = new QStackedLayout(bodyHost);
    spinnerHost_ = new QWidget(bodyHost);
    spinner_ = new design::BusySpinner(28, 3.0, design::VirelColorRole::accent, spinnerHost_);
    auto* spinnerCentre = new QGridLayout(spinnerHost_);
    spinnerCentre->addWidget(spinner_, 0, 0, Qt::AlignCenter);
    emptyBody_ = new QWidget(bodyHost);
    grid_ = new ResultGrid(bodyHost);
    grid_->setOnSelect([this](int row) {
        if (actions_.select) actions_.select(row);
    });
    body_->addWidget(spinnerHost_);
    body_->addWidget(emptyBody_);
    body_->addWidget(grid_);
    column->addWidget(toolbar_);
    column->addWidget(panel_);
    column->addWidget(bodyHost, 1);
    stack_->addWidget(content_);
}

bool DataTab::showsGrid() const { return stack_->currentWidget() == content_ && body_->currentWidget() == grid_; }

void DataTab::present(const DataTabState& s) {
    // Stands in when the state carries no page. It is static because page is only a reference, and
    // the toolbar state takes its address.
    static const std::optional<DbBrowsePage> none;
    const std::optional<DbBrowsePage>& page = s.page ? *s.page : none;
    stack_->setCurrentWidget(s.tableOpen ? content_ : static_cast<QWidget*>(placeholder_->parentWidget()));
    // With no table open the toolbar, panel and grid keep their last content, hidden behind the
    // placeholder.
    if (!s.tableOpen) return;

    DataToolbarState bar;
    bar.page = &page;
    bar.pageSize = s.pageSize;
    bar.busy = s.busy;
    bar.readOnly = s.readOnly;
    bar.hasColumns = !s.columnNames.isEmpty();
    bar.rowSelected = s.selectedRow.has_value();
    bar.panelOpen = s.filterPanelOpen;
    bar.activeFilters = s.activeFilters;
    bar.localFilter = s.localFilter;
    bar.smartFilterText = s.smartFilterText;
    toolbar_->present(bar);

    panel_->setVisible(s.filterPanelOpen);
    if (s.filterPanelOpen) panel_->present(s.serverFilters, s.columnNames, s.busy);

    if (!page) {
        body_->setCurrentWidget(s.busy ? spinnerHost_ : emptyBody_);
        // Forgetting the generation makes the next page fill the grid even if it comes with the
        // same number as the last one.
        gridGeneration_.reset();
        return;
    }
    body_->setCurrentWidget(grid_);
    // A call that changes only the selection or the busy flag leaves the grid's content alone. In
    // turn, changed rows show only if the generation, the filter or the key columns differ too.
    if (gridGeneration_ != s.pageGeneration || gridFilter_ != s.localFilter || gridKeys_ != s.pkColumns) {
        gridGeneration_ = s.pageGeneration;
        gridFilter_ = s.localFilter;
        gridKeys_ = s.pkColumns;
        grid_->setContent(page->columns, pageFilteredRows(page->rows, s.localFilter), s.pkColumns);
    }
    // Comes after setContent so that the index is applied to the rows now in the grid.
    grid_->setSelectedIndex(s.selectedRow);
    // The grid has an activate handler only while the state is writable. Testing hasActivate()
    // first means it is set or removed on a change, not on each call.
    if (bool(actions_.activate) && !s.readOnly) {
        if (!grid_->hasActivate()) grid_->setOnActivate(actions_.activate);
    } else if (grid_->hasActivate()) {
        grid_->setOnActivate({});
    }
}

}  // namespace virel
