/*
 * Turns an ObjectTreeState into the flat lines the browser's list paints. filteredRoots picks the
 * roots, rowsFor puts the listed tables under the expanded ones, and setRows hands the result to
 * the attached views, which read it back through rowCount and data. Building the lines touches no
 * model, so a caller can compute rows first and pass them on afterwards.
 */
#include "app/features/database/object_tree_model.h"

#include <algorithm>

namespace virel {

QStringList filteredRoots(const ObjectTreeState& state) {
    if (state.filter.isEmpty()) return state.roots;
    const QString q = state.filter.toLower();
    QStringList out;
    // A table match keeps its root even when that root is collapsed: with filter "ord", root
    // "shop" stays if its listed tables include "Orders".
    for (const QString& root : state.roots) {
        bool match = root.toLower().contains(q);
        if (!match) {
            const auto tables = state.tablesByRoot.constFind(root);
            if (tables != state.tablesByRoot.constEnd()) {
                match = std::any_of(tables->begin(), tables->end(),
                                    [&](const QString& t) { return t.toLower().contains(q); });
            }
        }
        if (match) out.append(root);
    }
    return out;
}

ObjectTreeModel::ObjectTreeModel(QObject* parent) : QAbstractListModel(parent) {}

QList<ObjectTreeRow> ObjectTreeModel::rowsFor(const ObjectTreeState& state) {
    QList<ObjectTreeRow> rows;
    for (const QString& root : filteredRoots(state)) {
        ObjectTreeRow r;
        r.kind = ObjectTreeRow::Kind::root;
        r.root = root;
        r.name = root;
        r.expanded = state.expandedRoots.contains(root);
        r.loading = state.loadingRoots.contains(root);
        rows.append(r);
        if (!r.expanded) continue;
        const auto tables = state.tablesByRoot.constFind(root);
        // An expanded root whose tables are not listed yet has only its own line; its loading flag
        // can still be set.
        if (tables == state.tablesByRoot.constEnd()) continue;
        // Table names can repeat across roots, so a line counts as selected only when both root
        // and table match.
        const bool openRoot = state.selectedRoot && *state.selectedRoot == root;
        rows.reserve(rows.size() + tables->size());
        for (const QString& table : *tables) {
            ObjectTreeRow t;
            t.kind = ObjectTreeRow::Kind::table;
            t.root = root;
            t.name = table;
            t.selected = openRoot && state.selectedTable && *state.selectedTable == table;
            rows.append(t);
        }
    }
    return rows;
}

void ObjectTreeModel::setRows(QList<ObjectTreeRow> rows) {
    // A reset makes views drop their selection and current index, so equal rows must return before
    // beginResetModel.
    if (rows == rows_) return;
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

bool ObjectTreeModel::anyLoading() const {
    return std::any_of(rows_.begin(), rows_.end(), [](const ObjectTreeRow& r) { return r.loading; });
}

int ObjectTreeModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant ObjectTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const ObjectTreeRow& r = rows_.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return r.name;
        case KindRole:
            return int(r.kind);
        case RootRole:
            return r.root;
        case ExpandedRole:
            return r.expanded;
        case LoadingRole:
            return r.loading;
        case SelectedRole:
            return r.selected;
        default:
            return {};
    }
}

}  // namespace virel
