/*
 * Shows a table's columns as a grid of labels, or a centred text when there is nothing to list.
 * present() picks the page of the stack and calls rebuild() only for a list that differs from
 * shown_. rebuild() makes a new widget tree and hands it to the scroll area, which deletes the old
 * one. cell() and lineCount() read the latest grid through list_, which is null until the first
 * build.
 */
#include "app/features/database/structure_pane.h"

#include "app/features/database/meta_format.h"
#include "app/features/database/ruled_grid.h"
#include "app/features/database/selectable_text.h"
#include "app/features/database/table_pane_frame.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLayoutItem>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace virel {
namespace {

using design::VirelColorRole;

constexpr int kLineSpace = 8;
// A minimum only: a line whose text wraps grows beyond it.
constexpr int kRowHeight = 32;

// A cell's text takes the share of the width its column gets, however long it is: the columns line up.
template <typename Label>
Label* shared(Label* label) {
    // Ignored keeps the text's own width out of the layout, so the equal stretches alone decide.
    // At the minimum of 720, the margins take 24, the two fixed columns 112 and the four gaps 32,
    // which leaves at most 552, or 184 for each of the three stretched columns.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

}  // namespace

StructurePane::StructurePane(QWidget* parent) : QWidget(parent) {
    stack_ = new QStackedLayout(this);
    // The order of these two calls sets the page numbers that present() and placeholderText() rely
    // on: 0 the placeholder, 1 the list.
    placeholder_ = addPanePlaceholder(stack_, this);
    scroll_ = addPaneScroll(stack_, this, Qt::ScrollBarAsNeeded);
}

QString StructurePane::placeholderText() const {
    return stack_->currentIndex() == 0 ? placeholder_->text() : QString();
}

void StructurePane::present(bool tableOpen, const QList<DbColumnMeta>& columns) {
    // The built list stays behind the placeholder, so coming back to the same columns needs no new
    // build, and cell() and lineCount() go on answering from it.
    if (!tableOpen || columns.isEmpty()) {
        placeholder_->setText(tableOpen ? QStringLiteral("无字段信息") : QStringLiteral("选择表"));
        stack_->setCurrentIndex(0);
        return;
    }
    stack_->setCurrentIndex(1);
    if (built_ && shown_ == columns) return;
    shown_ = columns;
    built_ = true;
    rebuild();
}

void StructurePane::rebuild() {
    // Made without a parent: setWidget() below takes ownership.
    auto* content = new QWidget;
    content->setMinimumWidth(kMinListWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    // From here list_ points into the new tree, while the old one lives on in the scroll area
    // until setWidget().
    list_ = new RuledGrid(1, content);
    QGridLayout* grid = list_->grid();
    grid->setHorizontalSpacing(8);
    for (int c : {0, 1, 4}) grid->setColumnStretch(c, 3);
    for (int c : {2, 3}) grid->setColumnMinimumWidth(c, kFixedColumn);

    const QFont headerFont = design::interfaceFont(11, 700);
    const QStringList headers{QStringLiteral("字段"), QStringLiteral("类型"), QStringLiteral("空"),
                              QStringLiteral("键"), QStringLiteral("默认")};
    for (int c = 0; c < headers.size(); ++c) {
        auto* label = shared(new design::VirelLabel(headers[c], headerFont, VirelColorRole::textMuted, list_));
        // The fixed width overrides the Ignored policy, so these headers keep the same 56 as the
        // cells below them.
        if (c == 2 || c == 3) label->setFixedWidth(kFixedColumn);
        grid->addWidget(label, 0, c, Qt::AlignTop);
    }
    grid->setRowMinimumHeight(0, QFontMetrics(headerFont).height() + kLineSpace);

    const QFont mono = design::monoFont(12);
    const QFont monoKey = design::monoFont(12, 700);
    const QFont small = design::interfaceFont(11);
    int row = 1;
    for (const DbColumnMeta& c : shown_) {
        const bool key = c.isPrimary();
        auto* name = shared(new SelectableText(c.name, key ? monoKey : mono,
                                               key ? VirelColorRole::amber : VirelColorRole::text, list_));
        auto* type = shared(new SelectableText(c.type, mono, VirelColorRole::textSecondary, list_));
        auto* nullable = new design::VirelLabel(c.nullable ? QStringLiteral("YES") : QStringLiteral("NO"), small,
                                                VirelColorRole::textSecondary, list_);
        auto* keyText =
            new design::VirelLabel(c.key.isEmpty() ? kMetaDash : c.key, small, VirelColorRole::accent, list_);
        // Only a missing default becomes the dash; a default that is an empty string stays blank.
        auto* fallback =
            shared(new SelectableText(c.defaultValue.value_or(kMetaDash), small, VirelColorRole::textMuted, list_));
        // Long texts wrap where they have blanks and show whole in a tooltip.
        for (SelectableText* text : {name, type, fallback}) {
            text->setWordWrap(true);
            text->setToolTip(text->text());
            text->setContentsMargins(0, 6, 0, 6);
        }
        grid->setRowMinimumHeight(row, kRowHeight);
        const QList<QWidget*> cells{name, type, nullable, keyText, fallback};
        for (int col = 0; col < cells.size(); ++col) {
            if (col == 2 || col == 3) cells[col]->setFixedWidth(kFixedColumn);
            grid->addWidget(cells[col], row, col, Qt::AlignVCenter);
        }
        ++row;
    }
    column->addWidget(list_);
    // Takes the spare height, so a short list stays at the top and its lines are not spread out.
    column->addStretch(1);
    scroll_->setWidget(content);            // the previous lines go with their widget
    content->setAutoFillBackground(false);  // the scroll area turned it on
}

QWidget* StructurePane::cell(int row, int column) const {
    if (!list_) return nullptr;
    // The grid gives null for a position outside it, so a row or column out of range ends as a
    // null widget.
    QLayoutItem* item = list_->grid()->itemAtPosition(row, column);
    return item ? item->widget() : nullptr;
}

// Counts the header too: three columns give 4.
int StructurePane::lineCount() const { return list_ ? list_->grid()->rowCount() : 0; }

}  // namespace virel
