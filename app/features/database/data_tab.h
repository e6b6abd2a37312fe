#pragma once

#include "app/features/database/data_toolbar.h"
#include "app/features/database/filter_panel.h"
#include "app/features/database/page_filters.h"

#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace virel {

class ResultGrid;
namespace design {
class BusySpinner;
class VirelLabel;
}  // namespace design

// What the data tab shows; the screen holds all of it.
struct DataTabState {
    bool tableOpen = false;
    const std::optional<DbBrowsePage>* page = nullptr;
    // Moves on with every page a load stores (not when the count hint fills in a total), so the grid takes new
    // rows only when there are new rows.
    quint64 pageGeneration = 0;
    QStringList columnNames;
    QSet<QString> pkColumns;
    int pageSize = 100;
    bool busy = false;
    bool readOnly = true;
    std::optional<int> selectedRow;
    QString localFilter;
    QString smartFilterText;
    ServerFilters serverFilters;
    bool filterPanelOpen = false;
    int activeFilters = 0;
};

// The data tab of the database screen: "选择表" while no table is open; otherwise the toolbar, the server
// filter panel while open, and the body: a spinner while a load runs with no page yet, else the result grid
// over the page's rows that the page filter keeps. It holds no state of its own beyond its controls: the screen
// gives it what to show and hears of every action.
class DataTab : public QWidget {
    Q_OBJECT
  public:
    struct Actions {
        DataToolbar::Actions toolbar;
        FilterPanel::Actions panel;
        std::function<void(int row)> select;
        // Given only outside read-only mode.
        std::function<void(int row)> activate;
    };

    explicit DataTab(Actions actions, QWidget* parent = nullptr);

    void present(const DataTabState& state);

    DataToolbar* toolbar() const { return toolbar_; }
    FilterPanel* filterPanel() const { return panel_; }
    ResultGrid* grid() const { return grid_; }
    design::BusySpinner* spinner() const { return spinner_; }
    // "选择表", shown while no table is open.
    design::VirelLabel* placeholder() const { return placeholder_; }
    bool showsGrid() const;

  private:
    Actions actions_;
    QStackedLayout* stack_;
    design::VirelLabel* placeholder_;
    QWidget* content_;
    DataToolbar* toolbar_;
    FilterPanel* panel_;
    QStackedLayout* body_;
    QWidget* spinnerHost_;
    design::BusySpinner* spinner_;
    QWidget* emptyBody_;
    ResultGrid* grid_;
    // What the grid was last given: new rows only when the page or the page filter changed.
    std::optional<quint64> gridGeneration_;
    QString gridFilter_;
    QSet<QString> gridKeys_;
};

}  // namespace virel
