#pragma once

#include "app/features/database/work_tab.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace virel {

class TabChip;
namespace design {
class CategoryChip;
class VirelLabel;
}  // namespace design

// The database screen's top bar (40 high, a line below): the read-only chip (disabled while busy), the open
// table's "<root>.<table>", and the four tab chips (usable while busy).
class DbChromeBar : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeight = 40;

    DbChromeBar(std::function<void(bool readOnly)> onReadOnly, std::function<void(WorkTab)> onTab,
                QWidget* parent = nullptr);

    void present(bool readOnly, bool busy, const QString& title, WorkTab tab);

    design::CategoryChip* readOnlyChip() const { return readOnly_; }
    design::VirelLabel* title() const { return title_; }
    TabChip* tabChip(WorkTab tab) const { return tabs_.at(int(tab)); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::function<void(bool)> onReadOnly_;
    bool readOnlyValue_ = true;
    design::CategoryChip* readOnly_;
    design::VirelLabel* title_;
    QList<TabChip*> tabs_;
};

}  // namespace virel
