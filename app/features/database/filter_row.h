#pragma once

#include "app/features/database/page_filters.h"

#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;

namespace virel {

namespace design {
class IconButton;
class VirelLabel;
}  // namespace design

// One server filter row of the data tab: the column (160 wide), the operator (120 wide, the thirteen labels in
// order), the value field (hint "值") or "无需输入值" for an operator that takes none, and "移除". It edits its
// filter object in place: the column and the operator call onChanged, the value is written on every keystroke
// without it. A filter takes effect only through the next load.
class FilterRow : public QWidget {
    Q_OBJECT
  public:
    FilterRow(std::shared_ptr<SqlColumnFilter> filter, const QStringList& columns, std::function<void()> onChanged,
              std::function<void()> onRemove, QWidget* parent = nullptr);

    // Another filter object or column list. The value field takes the new filter's value when it differs from
    // the field's text.
    void present(std::shared_ptr<SqlColumnFilter> filter, const QStringList& columns);

    const std::shared_ptr<SqlColumnFilter>& filter() const { return filter_; }
    QComboBox* columnChoice() const { return column_; }
    QComboBox* operatorChoice() const { return operator_; }
    QLineEdit* valueField() const { return value_; }
    design::VirelLabel* noValueLabel() const { return noValue_; }
    design::IconButton* removeButton() const { return remove_; }

  private:
    void syncChoices();

    std::shared_ptr<SqlColumnFilter> filter_;
    QStringList columns_;
    std::function<void()> onChanged_;
    QComboBox* column_;
    QComboBox* operator_;
    QLineEdit* value_;
    design::VirelLabel* noValue_;
    design::IconButton* remove_;
};

}  // namespace virel
