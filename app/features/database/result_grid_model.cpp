/*
 * Holds the result's columns, key names and rows for the grid, and turns a value into text when a
 * cell is asked for. A cell's text passes through gridCellText, whether the grid calls cell()
 * directly or a view goes through data(). Model columns are one ahead of result columns, because
 * column 0 is the row number.
 */
#include "app/features/database/result_grid_model.h"

#include "app/core/results/cell_text.h"
#include "app/core/text/char_count.h"

namespace virel {

namespace {
constexpr qsizetype kGridTooltipChars = 24;
}  // namespace

GridCellText gridCellText(const DbCellRow& row, int column) {
    // A short row is tested first: for a row of two values, column 2 gives an empty text that is
    // not absent, whereas a null value inside the row gives "NULL" with the absent flag.
    if (column < 0 || column >= row.size()) return {};
    const QVariant& v = row.at(column);
    if (!v.isValid() || v.isNull()) return {QStringLiteral("NULL"), true};
    return {cellText(v), false};
}

bool gridCellWantsTooltip(const QString& text) {
    // Characters outside the Basic Multilingual Plane take two code units: a quick answer for most texts.
    if (text.size() < kGridTooltipChars) return false;
    // A character takes at most two code units, so 48 units hold at least 24 characters. Only 24
    // to 47 units need counting: 30 units made of 15 pairs are 15 characters and get no tooltip.
    if (text.size() >= 2 * kGridTooltipChars) return true;
    return charCount(text) >= kGridTooltipChars;
}

ResultGridModel::ResultGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void ResultGridModel::setContent(const QStringList& columns, const DbCellRows& rows, const QSet<QString>& pkColumns) {
    // With the same columns the change in length is reported at the end of the list: from 100 rows
    // to 60, rows 60 to 99 are removed. Every remaining row may hold new values too, hence the
    // dataChanged over all of them. The rows are swapped between the begin and end calls, as Qt
    // requires.
    if (columns == columns_ && pkColumns == pk_) {
        const int before = int(rows_.size());
        const int after = int(rows.size());
        if (after < before) {
            beginRemoveRows({}, after, before - 1);
            rows_ = rows;
            endRemoveRows();
        } else if (after > before) {
            beginInsertRows({}, before, after - 1);
            rows_ = rows;
            endInsertRows();
        } else {
            rows_ = rows;
        }
        if (after > 0) emit dataChanged(index(0, 0), index(after - 1, columnCount() - 1));
        return;
    }
    beginResetModel();
    columns_ = columns;
    rows_ = rows;
    pk_ = pkColumns;
    endResetModel();
}

QString ResultGridModel::headerText(int column) const {
    const QString name = columns_.value(column);
    return pk_.contains(name) ? QStringLiteral("PK · ") + name : name;
}

int ResultGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int ResultGridModel::columnCount(const QModelIndex& parent) const {
    // Without columns even the row-number column goes away, whatever rows are held.
    if (parent.isValid() || columns_.isEmpty()) return 0;
    return int(columns_.size()) + 1;
}

QVariant ResultGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    if (index.column() == 0) {
        if (role == Qt::DisplayRole) return QString::number(index.row() + 1);
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return cell(index.row(), index.column() - 1).text;
        case Qt::ToolTipRole: {
            const QString text = cell(index.row(), index.column() - 1).text;
            return gridCellWantsTooltip(text) ? QVariant(text) : QVariant();
        }
        case AbsentRole:
            return cell(index.row(), index.column() - 1).absent;
        default:
            return {};
    }
}

QVariant ResultGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    if (section == 0) return role == Qt::DisplayRole ? QVariant(QStringLiteral("#")) : QVariant();
    switch (role) {
        case Qt::DisplayRole:
            return headerText(section - 1);
        case Qt::ToolTipRole:
            // The tooltip is the bare name, without the key mark.
            return columns_.value(section - 1);
        case PrimaryKeyRole:
            return isPrimaryKey(section - 1);
        default:
            return {};
    }
}

}  // namespace virel
