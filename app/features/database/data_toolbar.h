#pragma once

#include "app/application/database/database_calls.h"

#include <QScrollArea>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;

namespace virel {

class FilterToggleButton;
namespace design {
class IconButton;
class TextButton;
class VirelButton;
class VirelLabel;
}  // namespace design

// What the data tab's toolbar shows.
struct DataToolbarState {
    const std::optional<DbBrowsePage>* page = nullptr;
    int pageSize = 100;
    bool busy = false;
    bool readOnly = true;
    bool hasColumns = false;
    bool rowSelected = false;
    bool panelOpen = false;
    int activeFilters = 0;
    // The page filter as the screen keeps it (trimmed, lower-cased) and the one-line filter's text: a field
    // whose text no longer matches (a table was opened, the filter was added) takes it.
    QString localFilter;
    QString smartFilterText;
};

// The data tab's toolbar, one row that scrolls sideways: "复制本页", "刷新", "上一页", "下一页", the range
// text, the page size, the page filter ("本页筛选", 140 × 32), the one-line filter ("status >= 1", 220 × 32,
// Enter submits), "添加", "筛选" with its badge, "清除" (only while a filter is active), "插入", "编辑",
// "删除". Each is enabled by the rules of the paging and filter functions; it reports every action.
class DataToolbar : public QScrollArea {
    Q_OBJECT
  public:
    static constexpr int kHeight = 48;

    struct Actions {
        std::function<void()> copy;
        std::function<void()> refresh;
        std::function<void()> previous;
        std::function<void()> next;
        std::function<void(int pageSize)> pageSize;
        std::function<void(const QString& text)> localFilter;
        std::function<void(const QString& text)> smartFilterText;
        std::function<void()> applySmartFilter;
        std::function<void()> toggleFilters;
        std::function<void()> clearFilters;
        std::function<void()> insert;
        std::function<void()> edit;
        std::function<void()> remove;
    };

    explicit DataToolbar(Actions actions, QWidget* parent = nullptr);

    void present(const DataToolbarState& state);

    design::IconButton* copyButton() const { return copy_; }
    design::IconButton* refreshButton() const { return refresh_; }
    design::IconButton* previousButton() const { return previous_; }
    design::IconButton* nextButton() const { return next_; }
    design::VirelLabel* rangeLabel() const { return range_; }
    QComboBox* pageSizeChoice() const { return pageSize_; }
    QLineEdit* pageFilterField() const { return localFilter_; }
    QLineEdit* smartFilterField() const { return smartFilter_; }
    design::TextButton* addButton() const { return add_; }
    FilterToggleButton* filterButton() const { return filters_; }
    design::TextButton* clearButton() const { return clear_; }
    design::VirelButton* insertButton() const { return insert_; }
    design::VirelButton* editButton() const { return edit_; }
    design::VirelButton* deleteButton() const { return delete_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    Actions actions_;
    QWidget* row_;
    design::IconButton* copy_;
    design::IconButton* refresh_;
    design::IconButton* previous_;
    design::IconButton* next_;
    design::VirelLabel* range_;
    QComboBox* pageSize_;
    QLineEdit* localFilter_;
    QLineEdit* smartFilter_;
    design::TextButton* add_;
    FilterToggleButton* filters_;
    design::TextButton* clear_;
    design::VirelButton* insert_;
    design::VirelButton* edit_;
    design::VirelButton* delete_;
};

}  // namespace virel
