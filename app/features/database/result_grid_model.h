#pragma once

#include "app/application/database/database_calls.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QString>
#include <QStringList>

namespace virel {

// What one grid cell shows: the cell's text form, "NULL" for an absent value (drawn muted and italic), or the
// empty text where the row is shorter than the column list.
struct GridCellText {
    QString text;
    bool absent = false;
};

// The text of column c of a row as the grid shows it, through cellText, so that the grid, the data tab's page
// filter and the page copy read a value alike.
GridCellText gridCellText(const DbCellRow& row, int column);

// Whether a cell's text is long enough (24 characters or more, as charCount counts them) to get a tooltip.
bool gridCellWantsTooltip(const QString& text);

// The table model of the result grid: column 0 is the row number ("#", i + 1), columns 1..n the result's
// columns. It holds the rows as given (the adapters' list, shared, never copied) and builds no text until a
// cell is asked for, so its cost does not grow with the rows that are not on screen. Rows longer than the
// column list are cut, shorter ones padded with empty cells.
class ResultGridModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // The absent flag of a cell (bool), and whether a header section names a primary-key column (bool).
    static constexpr int AbsentRole = Qt::UserRole + 1;
    static constexpr int PrimaryKeyRole = Qt::UserRole + 2;

    explicit ResultGridModel(QObject* parent = nullptr);

    // New content. The same columns and keys only refresh the cells (the views keep their sections); anything
    // else resets the model.
    void setContent(const QStringList& columns, const DbCellRows& rows, const QSet<QString>& pkColumns);

    const QStringList& columns() const { return columns_; }
    const DbCellRows& rows() const { return rows_; }
    const QSet<QString>& pkColumns() const { return pk_; }
    // The header text of result column c: "PK · <name>" for a key column, else the name.
    QString headerText(int column) const;
    bool isPrimaryKey(int column) const { return pk_.contains(columns_.value(column)); }
    // The text of row r, result column c (counted without the row-number column).
    GridCellText cell(int row, int column) const { return gridCellText(rows_.at(row), column); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  private:
    QStringList columns_;
    DbCellRows rows_;
    QSet<QString> pk_;
};

}  // namespace virel
