/*
 * Puts one filter's column, operator and value on a line and writes the user's choices straight
 * into the shared filter object. Edits flow from the widgets to filter_ through signals that Qt
 * sends for user input alone; the way back, from filter_ and columns_ to the widgets, is present()
 * and syncChoices(). Because the object is shared, whoever else holds it sees an edit without
 * asking the row.
 */
#include "app/features/database/filter_row.h"

#include "app/features/database/db_icon_look.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>

namespace virel {

namespace {
constexpr int kFilterRowColumnWidth = 160;
constexpr int kFilterRowOperatorWidth = 120;
constexpr int kFilterRowFieldHeight = 30;
}  // namespace

FilterRow::FilterRow(std::shared_ptr<SqlColumnFilter> filter, const QStringList& columns,
                     std::function<void()> onChanged, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent), filter_(std::move(filter)), columns_(columns), onChanged_(std::move(onChanged)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    column_ = new QComboBox(this);
    column_->setFixedSize(kFilterRowColumnWidth, kFilterRowFieldHeight);
    column_->setFont(design::monoFont(12));
    column_->setStyleSheet(QStringLiteral("QComboBox { font-family: \"%1\"; }").arg(design::kMonoFontFamily));
    operator_ = new QComboBox(this);
    operator_->setFixedSize(kFilterRowOperatorWidth, kFilterRowFieldHeight);
    // The enum value travels as item data, so the handler below does not depend on the item's
    // position.
    for (SqlFilterOp op : filterOps()) operator_->addItem(filterOpLabel(op), int(op));
    value_ = new QLineEdit(this);
    value_->setPlaceholderText(QStringLiteral("值"));
    value_->setFont(design::monoFont(12));
    value_->setFixedHeight(kFilterRowFieldHeight);
    value_->setText(filter_->value);
    noValue_ = new design::VirelLabel(QStringLiteral("无需输入值"), design::interfaceFont(11),
                                      design::VirelColorRole::textMuted, this);
    remove_ = new design::IconButton(design::VirelIcon::material(QStringLiteral("close")),
                                     design::VirelColorRole::textSecondary, QStringLiteral("移除"), dbIconLook(16),
                                     std::move(onRemove), this);
    row->addWidget(column_);
    row->addWidget(operator_);
    row->addWidget(value_, 1);
    row->addWidget(noValue_, 1);
    row->addWidget(remove_);

    // activated fires for a user's choice and not for setCurrentIndex(), so syncing never reports
    // a change.
    connect(column_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= columns_.size()) return;
        filter_->column = columns_.at(index);
        if (onChanged_) onChanged_();
    });
    connect(operator_, &QComboBox::activated, this, [this](int index) {
        if (index < 0) return;
        filter_->op = SqlFilterOp(operator_->itemData(index).toInt());
        // Before the callback, so that the value field is already shown or hidden when the caller
        // reacts.
        syncChoices();
        if (onChanged_) onChanged_();
    });
    connect(value_, &QLineEdit::textEdited, this, [this](const QString& text) { filter_->value = text; });
    syncChoices();
}

void FilterRow::present(std::shared_ptr<SqlColumnFilter> filter, const QStringList& columns) {
    // The same object leaves the field as it is, with its cursor and undo history, which setText()
    // would reset.
    if (filter != filter_) {
        filter_ = std::move(filter);
        if (value_->text() != filter_->value) value_->setText(filter_->value);
    }
    columns_ = columns;
    syncChoices();
}

void FilterRow::syncChoices() {
    {
        const QSignalBlocker quiet(column_);
        QStringList shown;
        for (int i = 0; i < column_->count(); ++i) shown.append(column_->itemText(i));
        // An unchanged list is not rebuilt, so a plain refresh leaves the items in place.
        if (shown != columns_) {
            column_->clear();
            column_->addItems(columns_);
            for (int i = 0; i < columns_.size(); ++i) column_->setItemData(i, columns_.at(i), Qt::ToolTipRole);
        }
        // With columns id, name, age and a filter on name this is 1. With no columns the index set
        // below is -1, Qt's value for no choice.
        const int at = columns_.indexOf(filter_->column);
        column_->setCurrentIndex(at >= 0 ? at : (columns_.isEmpty() ? -1 : 0));
    }
    {
        const QSignalBlocker quiet(operator_);
        // The items were added in the order of filterOps(), so a position there is also the item's
        // index.
        operator_->setCurrentIndex(int(filterOps().indexOf(filter_->op)));
    }
    // Just one of the two widgets takes the stretch, which keeps the remove button at the right
    // edge. A typed value stays in the filter while its field is hidden.
    const bool takesValue = filterOpTakesValue(filter_->op);
    value_->setVisible(takesValue);
    noValue_->setVisible(!takesValue);
}

}  // namespace virel
