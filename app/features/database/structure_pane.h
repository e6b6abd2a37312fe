#pragma once

#include "app/application/database/database_calls.h"

#include <QList>
#include <QWidget>

class QScrollArea;
class QStackedLayout;

namespace virel {

class RuledGrid;
namespace design {
class VirelLabel;
}

// The structure tab: "选择表" without an open table, "无字段信息" without columns, otherwise one line per column
// under the header "字段" "类型" "空" "键" "默认": the name (amber and bold for a key column), the type, "YES" or
// "NO", the key text and the default ("—" for an empty key and a missing default). The list is at least 720
// wide and scrolls sideways in a narrower space; names, types and defaults are selectable plain text.
class StructurePane : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMinListWidth = 720;
    static constexpr int kFixedColumn = 56;

    explicit StructurePane(QWidget* parent = nullptr);

    // The lines are built again only when the columns changed.
    void present(bool tableOpen, const QList<DbColumnMeta>& columns);

    // The centred text shown instead of the list, or "" while the list is shown.
    QString placeholderText() const;
    QScrollArea* scrollArea() const { return scroll_; }
    // The widget of line `row` (0: the header) and column `column` (0..4).
    QWidget* cell(int row, int column) const;
    int lineCount() const;

  private:
    void rebuild();

    QStackedLayout* stack_;
    design::VirelLabel* placeholder_;
    QScrollArea* scroll_;
    RuledGrid* list_ = nullptr;
    QList<DbColumnMeta> shown_;
    bool built_ = false;
};

}  // namespace virel
