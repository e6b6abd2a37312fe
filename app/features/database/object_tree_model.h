#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace virel {

// What the object browser lists: the roots (schemas or databases) in the server's order, the tables listed so
// far per root, which roots are expanded or being listed, the filter and the open table.
struct ObjectTreeState {
    QStringList roots;
    QHash<QString, QStringList> tablesByRoot;
    QSet<QString> expandedRoots;
    QSet<QString> loadingRoots;
    // Trimmed.
    QString filter;
    std::optional<QString> selectedRoot;
    std::optional<QString> selectedTable;
};

// The roots to show: all without a filter; otherwise, in their order, those whose name holds the filter
// (ignoring case) or whose listed tables include one that does. A root never listed is matched by its name.
QStringList filteredRoots(const ObjectTreeState& state);

// One line of the browser.
struct ObjectTreeRow {
    enum class Kind { root, table };
    Kind kind = Kind::root;
    QString root;
    // The root's name on a root row, the table's on a table row.
    QString name;
    bool expanded = false;
    bool loading = false;
    // The open table's row.
    bool selected = false;

    friend bool operator==(const ObjectTreeRow&, const ObjectTreeRow&) = default;
};

// The browser's lines as a flat list: each shown root, and under an expanded root one line per listed table
// (the tables themselves unfiltered). One row object per line and no widget: a root of thousands of tables costs
// a list of that many small records.
class ObjectTreeModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { KindRole = Qt::UserRole + 1, RootRole, ExpandedRole, LoadingRole, SelectedRole };

    explicit ObjectTreeModel(QObject* parent = nullptr);

    static QList<ObjectTreeRow> rowsFor(const ObjectTreeState& state);
    // Replaces the lines; nothing happens when they are the same.
    void setRows(QList<ObjectTreeRow> rows);
    const QList<ObjectTreeRow>& rows() const { return rows_; }
    const ObjectTreeRow& row(int i) const { return rows_.at(i); }
    bool anyLoading() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    QList<ObjectTreeRow> rows_;
};

}  // namespace virel
