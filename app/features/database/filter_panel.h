#pragma once

#include "app/features/database/page_filters.h"
#include "virel_design/src/controls/edged_bar.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace virel {

class FilterRow;
namespace design {
class TextButton;
class VirelButton;
}  // namespace design

// The data tab's server filter panel (full width, a line below it): "服务端条件筛选（参数化，防注入）", "条件"
// (enabled when the table has a column) appending a row, "应用" (enabled when not busy) loading from the first
// row, and one FilterRow per filter. The rows are keyed by their filter object, so that a row keeps its own
// value field when rows before it are removed.
class FilterPanel : public design::EdgedBar {
    Q_OBJECT
  public:
    struct Actions {
        std::function<void()> add;
        std::function<void()> apply;
        std::function<void(int index)> remove;
        std::function<void()> changed;
    };

    explicit FilterPanel(Actions actions, QWidget* parent = nullptr);

    void present(const ServerFilters& filters, const QStringList& columns, bool busy);

    design::TextButton* addButton() const { return add_; }
    design::VirelButton* applyButton() const { return apply_; }
    // The rows, in the filters' order.
    const QList<FilterRow*>& rows() const { return order_; }

  private:
    Actions actions_;
    design::TextButton* add_;
    design::VirelButton* apply_;
    QVBoxLayout* rowsLayout_;
    QList<FilterRow*> order_;
    QHash<const SqlColumnFilter*, FilterRow*> byFilter_;
};

}  // namespace virel
