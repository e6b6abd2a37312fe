#pragma once

#include "app/features/database/result_grid_model.h"

#include <QHash>
#include <QTableView>

#include <functional>
#include <optional>

class QTimer;

namespace virel {

class ResultGridHeader;

// The database screen's result grid, shared by the data tab's page, the SQL tab's result and the Redis reply.
// A fixed geometry: a leading row-number column of 48, every result column 160 wide, a header of 30 and rows of
// 32, 8 pixels of inner space left and right of each cell's text. It has no editing and no copy of its own.
//
// Use: setContent(columns, rows, pkColumns) with the adapters' rows (shared, never copied; each cell through
// cellText), setSelectedIndex(row or none), and the two callbacks: onSelect(i) on a click of row i,
// onActivate(i) on a double click (none set: a double click is only two clicks). The grid never changes the
// selection itself: the user of the grid decides, from onSelect, what setSelectedIndex says. New content keeps
// the scroll positions and the selected index.
//
// Look: no columns reads "无结果集" (also with rows). The header marks a key column "PK · <name>" in amber, the
// others by name in the accent, each with its name as tooltip. An absent value reads "NULL" muted and italic,
// the text "NULL" stored as a value reads upright; a row shorter than the columns has empty cells at its end, a
// longer one is cut. Texts stay on one line with an ellipsis; one of 24 characters or more shows whole in a
// tooltip 450 ms after the pointer came to rest on it (the view's own timer). Odd rows are striped and the
// selected row tinted, across the whole width when the grid is wider than its columns. Both scroll bars are
// always shown; the row number scrolls sideways with the cells.
//
// Every visible cell is painted by the view itself: there is no widget and no item per cell, and a frame costs
// what the visible cells cost, whatever the number of rows.
class ResultGrid : public QTableView {
    Q_OBJECT
  public:
    static constexpr int kRowNumberWidth = 48;
    static constexpr int kColumnWidth = 160;
    static constexpr int kHeaderHeight = 30;
    static constexpr int kRowHeight = 32;
    static constexpr int kCellPadding = 8;
    static constexpr int kTooltipDelayMs = 450;

    explicit ResultGrid(QWidget* parent = nullptr);

    void setContent(const QStringList& columns, const DbCellRows& rows, const QSet<QString>& pkColumns = {});
    void setSelectedIndex(std::optional<int> row);
    void setOnSelect(std::function<void(int row)> onSelect);
    // An empty function: a double click does nothing beyond its clicks.
    void setOnActivate(std::function<void(int row)> onActivate);

    const QStringList& columns() const { return model_->columns(); }
    const DbCellRows& rows() const { return model_->rows(); }
    std::optional<int> selectedIndex() const { return selected_; }
    bool hasActivate() const { return bool(onActivate_); }
    ResultGridModel* gridModel() const { return model_; }
    ResultGridHeader* header() const { return header_; }

    // The width the rows span: 48 + 160 per column, or the viewport's width when that is wider.
    int contentWidth() const;
    // Row r's band across the content, in viewport coordinates; the cell of row r and result column c (-1: the
    // row number).
    QRect rowBand(int row) const;
    QRect cellRect(int row, int column) const;
    // The text shown in a cell after eliding to its width (for tests and the benchmark's checks).
    QString shownText(int row, int column) const;

    QTimer* tooltipTimer() const { return tooltipTimer_; }
    // The text of the last tooltip this grid showed.
    const QString& shownTooltip() const { return shownTooltip_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct HoverCell {
        int row = -1;
        int column = -1;
        bool operator==(const HoverCell&) const = default;
    };
    HoverCell cellAt(QPoint viewportPos) const;
    void fixSections();
    void showTooltip();
    void updateRow(int row);
    const QString& elided(int row, int column, const QString& text, const QFont& font) const;

    ResultGridModel* model_;
    ResultGridHeader* header_;
    std::optional<int> selected_;
    std::function<void(int)> onSelect_;
    std::function<void(int)> onActivate_;
    int pressedRow_ = -1;
    QTimer* tooltipTimer_;
    HoverCell hover_;
    QString shownTooltip_;
    // Elided texts of cells already painted, until the content changes: scrolling repaints mostly the same
    // cells.
    mutable QHash<quint64, QString> elidedCache_;
};

}  // namespace virel
