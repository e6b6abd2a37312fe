/*
 * Switches between three stacked pages, progress, empty text and rows, as reads of a list begin
 * and end. beginRead() clears the rows and hands out a number, which the caller gives back to
 * finishRead() with the rows it built; an outdated number gets its rows deleted and leaves the
 * display alone. The row list is held twice, here and in the column that paints the dividers, so
 * both are set and cleared together.
 */
#include "app/features/settings/settings_list_body.h"

#include "app/features/settings/settings_list_row.h"
#include "virel_design/src/controls/busy_spinner.h"
#include "virel_design/src/controls/virel_dialog_scroll_body.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QGridLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace virel {
namespace {

// The rows' column: a 1-px line in the border colour between two rows.
class DividedColumn : public QWidget {
  public:
    explicit DividedColumn(QWidget* parent = nullptr) : QWidget(parent) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        // The 1-px gap between rows is where paintEvent() draws the divider.
        column->setSpacing(1);
        // Takes the spare height below, so that a few rows stay at the top at their own height.
        column->addStretch(1);
    }

    void setRows(const QList<SettingsListRow*>& rows) {
        auto* column = static_cast<QVBoxLayout*>(layout());
        // Inserting from index 0 keeps the stretch last, and also puts new rows ahead of hidden
        // ones still waiting for deletion.
        for (int i = 0; i < rows.size(); ++i) column->insertWidget(i, rows[i]);
        rows_ = rows;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor line = design::VirelPalette::of(this).border();
        for (int i = 1; i < rows_.size(); ++i) {
            const QRect row = rows_[i]->geometry();
            // The line fills the gap above each row but the first: with rows 50 px high, the
            // second starts at 51 and the line lies at 50.
            p.fillRect(QRect(0, row.top() - 1, width(), 1), line);
        }
    }

  private:
    QList<SettingsListRow*> rows_;
};

// A child centred in its page.
QWidget* centred(QWidget* child, int margin) {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(margin, margin, margin, margin);
    grid->addWidget(child, 0, 0, Qt::AlignCenter);
    return page;
}

}  // namespace

SettingsListBody::SettingsListBody(const QString& emptyText, QWidget* parent) : QWidget(parent) {
    stack_ = new QStackedLayout(this);
    spinner_ = new design::BusySpinner(28, 3.0);
    spinner_->setObjectName(QStringLiteral("settingsListProgress"));
    // The order of adding fixes the indexes used below: 0 progress, 1 empty text, 2 rows.
    stack_->addWidget(centred(spinner_, 24));

    empty_ = new design::VirelLabel(emptyText, design::interfaceFont(13), design::VirelColorRole::textSecondary);
    empty_->setObjectName(QStringLiteral("settingsListEmpty"));
    empty_->setWordWrap(true);
    empty_->setLineHeight(1.5);
    empty_->setAlignment(Qt::AlignHCenter);
    auto* emptyPage = new QWidget;
    auto* emptyColumn = new QVBoxLayout(emptyPage);
    emptyColumn->setContentsMargins(24, 24, 24, 24);
    // Stretches centre the label vertically while it keeps the page's full width for wrapping.
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(empty_);
    emptyColumn->addStretch(1);
    stack_->addWidget(emptyPage);

    column_ = new DividedColumn;
    list_ = new design::VirelDialogScrollBody(column_);
    list_->setObjectName(QStringLiteral("settingsList"));
    stack_->addWidget(list_);
    stack_->setCurrentIndex(0);
}

int SettingsListBody::beginRead() {
    clearRows();
    state_ = State::reading;
    stack_->setCurrentIndex(0);
    return ++newestRead_;
}

void SettingsListBody::finishRead(int read, QList<SettingsListRow*> rows) {
    if (!isNewest(read)) {
        // These rows were never shown and have no parent, so they can be deleted at once. If reads
        // 1 and 2 have begun, finishing 1 ends here and 2 is still awaited.
        qDeleteAll(rows);
        return;
    }
    clearRows();
    rows_ = std::move(rows);
    static_cast<DividedColumn*>(column_)->setRows(rows_);
    state_ = rows_.isEmpty() ? State::empty : State::rows;
    stack_->setCurrentIndex(rows_.isEmpty() ? 1 : 2);
}

void SettingsListBody::clearRows() {
    // Later: a row may be the sender of the event that led here.
    for (SettingsListRow* row : std::as_const(rows_)) {
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    // The column must forget the rows before they are destroyed, since its paintEvent() reads
    // their geometry.
    static_cast<DividedColumn*>(column_)->setRows({});
}

}  // namespace virel
