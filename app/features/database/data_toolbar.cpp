/*
 * Builds the data tab's one-row toolbar and keeps its controls in step with a state handed in from
 * outside. The constructor makes the controls once and wires them to the callbacks in actions_;
 * present() then writes enabled flags, texts and press handlers from a DataToolbarState. Input
 * leaves only through those callbacks. While present() writes into the page size box and the two
 * text fields it blocks their signals, so that a state coming in does not go back out as an edit.
 * Wheel movement over the viewport is turned into sideways scrolling.
 */
#include "app/features/database/data_toolbar.h"

#include "app/features/database/database_icons.h"
#include "app/features/database/db_filter_field.h"
#include "app/features/database/db_icon_look.h"
#include "app/features/database/filter_toggle_button.h"
#include "app/features/database/page_range.h"
#include "virel_design/src/controls/edged_bar.h"
#include "virel_design/src/controls/text_button.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

namespace virel {

namespace {

// Each size is also the item data of its entry in the box, and present() finds the entry through
// that number, not through the label.
constexpr int kDataPageSizes[] = {50, 100, 200};

// The toolbar's text buttons stand as high as its fields.
design::TextButtonLook toolbarTextLook() {
    design::TextButtonLook look;
    look.height = 32;
    look.padding = 10;
    return look;
}

// Calling an empty std::function throws std::bad_function_call, so an action the owner left out
// has to be tested here; the control then does nothing.
void callAction(const std::function<void()>& f) {
    if (f) f();
}

}  // namespace

DataToolbar::DataToolbar(Actions actions, QWidget* parent) : QScrollArea(parent), actions_(std::move(actions)) {
    setFrameShape(QFrame::NoFrame);
    // The row grows with the viewport, which lets the stretch push the last three buttons to the
    // right edge; when the viewport is narrower than the row's minimum, the row keeps that minimum
    // and overflows sideways.
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hidden, but still holding range and position: eventFilter() scrolls by setting the value of
    // this bar.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedHeight(kHeight);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));

    // The toolbar's row: the panel colour with a line below.
    row_ = new design::EdgedBar(design::VirelColorRole::panel, design::BarEdge::bottom);
    auto* row = new QHBoxLayout(row_);
    row->setContentsMargins(8, 7, 12, 8);
    row->setSpacing(4);
    const design::VirelColor icons = design::VirelColorRole::textSecondary;
    copy_ = new design::IconButton(
        design::VirelIcon::material(QStringLiteral("content_copy")), icons, QStringLiteral("复制本页"), dbIconLook(18),
        [this] { callAction(actions_.copy); }, row_);
    refresh_ = new design::IconButton(
        refreshIcon(), icons, QStringLiteral("刷新"), dbIconLook(18), [this] { callAction(actions_.refresh); }, row_);
    previous_ = new design::IconButton(
        design::VirelIcon::material(QStringLiteral("chevron_left")), icons, QStringLiteral("上一页"), dbIconLook(20),
        [this] { callAction(actions_.previous); }, row_);
    next_ = new design::IconButton(
        design::VirelIcon::material(QStringLiteral("chevron_right")), icons, QStringLiteral("下一页"), dbIconLook(20),
        [this] { callAction(actions_.next); }, row_);
    range_ = new design::VirelLabel(QString(), design::interfaceFont(11), design::VirelColorRole::textMuted, row_);
    range_->setMinimumWidth(150);
    pageSize_ = new QComboBox(row_);
    for (int size : kDataPageSizes) pageSize_->addItem(QString::number(size) + QStringLiteral("/页"), size);
    pageSize_->setFixedHeight(32);
    // activated comes only from a choice by the user, never from setCurrentIndex(), and it also
    // comes when the current entry is picked again.
    connect(pageSize_, &QComboBox::activated, this, [this](int index) {
        if (actions_.pageSize) actions_.pageSize(pageSize_->itemData(index).toInt());
    });
    localFilter_ = new DbFilterField(QStringLiteral("dbPageFilter"), QStringLiteral("本页筛选"),
                                     design::interfaceFont(12), design::VirelIcon::material(QStringLiteral("search")),
                                     design::VirelColorRole::textMuted, row_);
    localFilter_->setFixedWidth(140);
    // textChanged, unlike textEdited, also fires on setText(), which is why present() needs a
    // signal blocker around its own writes.
    connect(localFilter_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (actions_.localFilter) actions_.localFilter(text);
    });
    smartFilter_ = new DbFilterField(QStringLiteral("dbSmartFilter"), QStringLiteral("status >= 1"),
                                     design::monoFont(12), sparkIcon(), design::VirelColorRole::accent, row_);
    smartFilter_->setFixedWidth(220);
    connect(smartFilter_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (actions_.smartFilterText) actions_.smartFilterText(text);
    });
    connect(smartFilter_, &QLineEdit::returnPressed, this, [this] { callAction(actions_.applySmartFilter); });
    add_ = new design::TextButton(QStringLiteral("添加"), toolbarTextLook(), row_);
    connect(add_, &QAbstractButton::clicked, this, [this] { callAction(actions_.applySmartFilter); });
    filters_ = new FilterToggleButton([this] { callAction(actions_.toggleFilters); }, row_);
    clear_ = new design::TextButton(QStringLiteral("清除"), toolbarTextLook(), row_);
    connect(clear_, &QAbstractButton::clicked, this, [this] { callAction(actions_.clearFilters); });
    // The three row buttons start with an empty handler; present() gives them one when the state
    // allows writing.
    insert_ = new design::VirelButton(QStringLiteral("插入"), {}, design::VirelButtonVariant::primary,
                                      design::VirelIcon::material(QStringLiteral("add")), false, row_);
    edit_ =
        new design::VirelButton(QStringLiteral("编辑"), {}, design::VirelButtonVariant::ghost, editIcon(), false, row_);
    delete_ = new design::VirelButton(QStringLiteral("删除"), {}, design::VirelButtonVariant::ghost, deleteIcon(),
                                      false, row_);

    row->addWidget(copy_);
    row->addWidget(refresh_);
    row->addWidget(previous_);
    row->addWidget(next_);
    row->addSpacing(4);
    row->addWidget(range_);
    row->addWidget(pageSize_);
    row->addSpacing(6);
    row->addWidget(localFilter_);
    row->addWidget(smartFilter_);
    row->addWidget(add_);
    row->addWidget(filters_);
    row->addWidget(clear_);
    row->addStretch(1);
    row->addSpacing(8);
    row->addWidget(insert_);
    row->addWidget(edit_);
    row->addWidget(delete_);
    // The scroll area takes ownership of the row here, and the row must already have its layout,
    // or it would not show.
    setWidget(row_);
    // The row scrolls sideways under the wheel, as the bar has no vertical extent.
    viewport()->installEventFilter(this);
}

bool DataToolbar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // A plain wheel turns vertically; the horizontal angle is used only when there is no
        // vertical one, as with a tilted wheel.
        const int delta = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->angleDelta().x();
        // One notch towards the user is an angle of -120, so the position grows by 60 pixels and
        // the row moves on to its right-hand controls. setValue() clamps at both ends.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta / 2);
        return true;
    }
    // QScrollArea follows size changes of its widget through this same function, so other events
    // have to reach the base class.
    return QScrollArea::eventFilter(watched, event);
}

void DataToolbar::present(const DataToolbarState& s) {
    // An empty page that outlives the call, so the reference below can bind without a copy when
    // the state carries no page pointer.
    static const std::optional<DbBrowsePage> none;
    const std::optional<DbBrowsePage>& page = s.page ? *s.page : none;
    copy_->setEnabled(!s.busy && page && !page->rows.isEmpty());
    refresh_->setEnabled(!s.busy);
    previous_->setEnabled(canGoToPreviousPage(page, s.busy));
    next_->setEnabled(canGoToNextPage(page, s.pageSize, s.busy));
    range_->setText(pageRangeText(page));
    pageSize_->setEnabled(!s.busy);
    {
        const QSignalBlocker quiet(pageSize_);
        const int at = pageSize_->findData(s.pageSize);
        // findData() gives -1 for a size that is not in the list; the box then keeps its choice
        // instead of going blank.
        if (at >= 0) pageSize_->setCurrentIndex(at);
    }
    // The state holds the trimmed, lower-cased text, so the field is compared in that form. Typing
    // "Ab " is kept as "ab": the two match and the field keeps its text and cursor. Without this
    // each refresh would rewrite what is being typed.
    if (localFilter_->text().trimmed().toLower() != s.localFilter) {
        const QSignalBlocker quiet(localFilter_);
        localFilter_->setText(s.localFilter);
    }
    // This text is kept exactly as typed, so a difference means that the owner changed it, for
    // example cleared it after the filter was added.
    if (smartFilter_->text() != s.smartFilterText) {
        const QSignalBlocker quiet(smartFilter_);
        smartFilter_->setText(s.smartFilterText);
    }
    add_->setEnabled(!s.busy && s.hasColumns);
    filters_->setEnabled(s.hasColumns);
    filters_->present(s.panelOpen || s.activeFilters > 0, s.activeFilters);
    clear_->setVisible(s.activeFilters > 0);
    clear_->setEnabled(!s.busy);
    const bool writable = !s.busy && !s.readOnly;
    // Writing is switched by handing over a handler or an empty one, not by setEnabled(). Insert
    // needs an idle, writable session; edit and delete also need a selected row.
    insert_->setOnPressed(writable ? std::function<void()>([this] { callAction(actions_.insert); })
                                   : std::function<void()>());
    edit_->setOnPressed(writable && s.rowSelected ? std::function<void()>([this] { callAction(actions_.edit); })
                                                  : std::function<void()>());
    delete_->setOnPressed(writable && s.rowSelected ? std::function<void()>([this] { callAction(actions_.remove); })
                                                    : std::function<void()>());
}

}  // namespace virel
