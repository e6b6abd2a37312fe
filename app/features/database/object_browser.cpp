/*
 * Shows roots and their tables as a flat list under a filter field, with a refresh button and a
 * placeholder text when there is no row. present() is the way in: it turns the caller's state into
 * rows for model_, which the delegate reads by role while painting. User input goes out through
 * actions_, and the rows change with the next present(). The list keeps two things of its own: the
 * spinner's angle, advanced by one animation for all loading roots, and the row whose name waits
 * to be shown as a tooltip.
 */
#include "app/features/database/object_browser.h"

#include "app/features/database/database_icons.h"
#include "app/features/database/db_filter_field.h"
#include "app/features/database/db_icon_look.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_icon.h"
#include "virel_design/src/virel_palette.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace virel {
namespace {

// Paints a root line (chevron, storage sign, name, spinner while listed) or a table line (indented, table sign,
// name; the open table tinted).
class ObjectRowDelegate : public QStyledItemDelegate {
  public:
    // mysqlLook only picks the colour of the storage sign. The view is also the parent, so it
    // deletes the delegate with itself.
    ObjectRowDelegate(ObjectListView* view, bool mysqlLook)
        : QStyledItemDelegate(view), view_(view), mysql_(mysqlLook) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const bool root = index.data(ObjectTreeModel::KindRole).toInt() == int(ObjectTreeRow::Kind::root);
        return QSize(100, root ? ObjectListView::kRootHeight : ObjectListView::kTableHeight);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const design::VirelPalette palette = design::VirelPalette::of(view_);
        const QRect r = option.rect;
        const QString name = index.data(Qt::DisplayRole).toString();
        // The view hands the same painter to row after row, so pen, font and render hint are put
        // back at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_MouseOver) p->fillRect(r, design::withAlpha(palette.text(), 0.04));
        if (index.data(ObjectTreeModel::KindRole).toInt() == int(ObjectTreeRow::Kind::root)) {
            // With the row's left edge at 0 the chevron starts at 6, the storage sign at 26 and
            // the name at 47.
            int x = r.left() + 6;
            const bool expanded = index.data(ObjectTreeModel::ExpandedRole).toBool();
            (expanded ? chevronDownIcon() : chevronRightIcon())
                .paint(*p, QRectF(x, r.center().y() - 7.5, 16, 16), palette.textMuted());
            x += 20;
            design::VirelIcon::material(QStringLiteral("storage"))
                .paint(*p, QRectF(x, r.center().y() - 7, 15, 15), mysql_ ? palette.warning() : palette.violet());
            x += 21;
            const bool loading = index.data(ObjectTreeModel::LoadingRole).toBool();
            // A loading root gives up 26 at the right: the ring is 12 wide and ends 8 from the
            // edge, with 6 between it and the name.
            const int right = r.right() - (loading ? 26 : 8);
            const QFont font = design::monoFont(12);
            p->setFont(font);
            p->setPen(palette.text());
            // A very narrow view would make the width negative; it is held at 0.
            const QRect text(x, r.top(), std::max(0, right - x), r.height());
            p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                        QFontMetrics(font).elidedText(name, Qt::ElideRight, text.width()));
            if (loading) {
                const QRectF ring(r.right() - 20, r.center().y() - 6, 12, 12);
                p->setPen(QPen(palette.accent(), 1.6, Qt::SolidLine, Qt::RoundCap));
                // Qt counts arcs in sixteenths of a degree, counter-clockwise. The negated angle
                // makes the ring turn clockwise, and the span of 270 leaves a quarter open.
                p->drawArc(ring, int(-view_->spinAngle() * 16), 270 * 16);
            }
        } else {
            // The open table is marked by the model's role, not by Qt's selection, which the view
            // turns off.
            const bool selected = index.data(ObjectTreeModel::SelectedRole).toBool();
            if (selected) p->fillRect(r, design::withAlpha(palette.accent(), 0.12));
            int x = r.left() + ObjectListView::kTableIndent;
            design::VirelIcon::material(QStringLiteral("table_chart"))
                .paint(*p, QRectF(x, r.center().y() - 6.5, 14, 14), palette.accent());
            x += 20;
            const QFont font = design::monoFont(12, selected ? 600 : 400);
            p->setFont(font);
            p->setPen(selected ? palette.accent() : palette.text());
            const QRect text(x, r.top(), std::max(0, r.right() - 8 - x), r.height());
            p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                        QFontMetrics(font).elidedText(name, Qt::ElideRight, text.width()));
        }
        p->restore();
    }

  private:
    ObjectListView* view_;
    bool mysql_;
};

}  // namespace

ObjectListView::ObjectListView(ObjectTreeModel* model, bool mysqlLook, QWidget* parent)
    : QListView(parent), model_(model) {
    setModel(model_);
    setItemDelegate(new ObjectRowDelegate(this, mysqlLook));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, moves arrive only while a button is held, and hovering would start no
    // tooltip.
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    // See-through, so that the panel colour painted by ObjectBrowser shows behind the rows.
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));

    spin_ = new QVariantAnimation(this);
    spin_->setStartValue(0.0);
    spin_->setEndValue(360.0);
    spin_->setDuration(1000);
    // Loops without end; syncSpinner() is what stops it.
    spin_->setLoopCount(-1);
    spin_->setEasingCurve(QEasingCurve::Linear);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        angle_ = v.toDouble();
        viewport()->update();
    });

    tooltipTimer_ = new QTimer(this);
    tooltipTimer_->setSingleShot(true);
    tooltipTimer_->setInterval(kTooltipDelayMs);
    connect(tooltipTimer_, &QTimer::timeout, this, [this] { showTooltip(); });
    // After a reset the remembered row number may name another object, so the pending tooltip is
    // dropped.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        tooltipTimer_->stop();
        tooltipRow_ = -1;
        syncSpinner();
    });
}

bool ObjectListView::isSpinning() const { return spin_->state() == QAbstractAnimation::Running; }

// Keeps the animation running only while some root loads, so that an idle list is not repainted at
// every step. It runs after a model reset and again from present(); a repeat with the same state
// changes nothing.
void ObjectListView::syncSpinner() {
    if (model_->anyLoading()) {
        if (spin_->state() != QAbstractAnimation::Running) spin_->start();
    } else {
        spin_->stop();
    }
}

bool ObjectListView::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::ToolTip:
            // The view's own timer decides when a name shows.
            return true;
        // Forgetting the row makes a return to it count as new and start the delay again.
        case QEvent::Leave:
            tooltipTimer_->stop();
            tooltipRow_ = -1;
            break;
        default:
            break;
    }
    return QListView::viewportEvent(event);
}

void ObjectListView::mouseMoveEvent(QMouseEvent* event) {
    QListView::mouseMoveEvent(event);
    const int row = indexAt(event->position().toPoint()).row();
    // Moves within one row do not restart the delay; a step from row 3 to row 4 hides the old name
    // and starts it anew.
    if (row == tooltipRow_) return;
    tooltipRow_ = row;
    QToolTip::hideText();
    if (row < 0) {
        tooltipTimer_->stop();
        return;
    }
    tooltipTimer_->start();
}

void ObjectListView::showTooltip() {
    // The timer fires later than the move that set the row, so the row is checked against the
    // model again.
    if (tooltipRow_ < 0 || tooltipRow_ >= model_->rowCount()) return;
    shownTooltip_ = model_->row(tooltipRow_).name;
    const QRect r = visualRect(model_->index(tooltipRow_));
    // The position is global but the rectangle is in viewport coordinates; Qt hides the tooltip
    // once the cursor leaves that rectangle.
    QToolTip::showText(viewport()->mapToGlobal(r.bottomLeft()), shownTooltip_, viewport(), r);
}

ObjectBrowser::ObjectBrowser(Actions actions, bool mysqlLook, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(2, 0, 0, 0);
    auto* title = new design::VirelLabel(QStringLiteral("对象浏览器"), design::interfaceFont(13, 700),
                                         design::VirelColorRole::text, this);
    refresh_ = new design::IconButton(
        refreshIcon(), design::VirelColorRole::textSecondary, QStringLiteral("刷新"), dbIconLook(16),
        [this] {
            if (actions_.refresh) actions_.refresh();
        },
        this);
    header->addWidget(title, 1);
    header->addWidget(refresh_);
    column->addLayout(header);

    filter_ = new DbFilterField(QStringLiteral("dbBrowserFilter"), QStringLiteral("筛选库/表"),
                                design::interfaceFont(12), design::VirelIcon::material(QStringLiteral("search")),
                                design::VirelColorRole::textMuted, this);
    // textChanged also fires for setText(), which is why present() blocks the field's signals.
    connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (actions_.filter) actions_.filter(text);
    });
    column->addWidget(filter_);

    model_ = new ObjectTreeModel(this);
    list_ = new ObjectListView(model_, mysqlLook, this);
    connect(list_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { onClicked(index); });
    empty_ = new design::VirelLabel(QString(), design::interfaceFont(12), design::VirelColorRole::textMuted, this);
    empty_->setAlignment(Qt::AlignHCenter);
    auto* bodyHost = new QWidget(this);
    body_ = new QStackedLayout(bodyHost);
    body_->addWidget(list_);
    body_->addWidget(empty_);
    column->addWidget(bodyHost, 1);
}

void ObjectBrowser::present(const ObjectTreeState& state, bool busy) {
    refresh_->setEnabled(!busy);
    // Trimmed for the comparison only: with "orders " typed and "orders" in the state the field is
    // left alone, so the space and the cursor survive.
    if (filter_->text().trimmed() != state.filter) {
        const QSignalBlocker quiet(filter_);
        filter_->setText(state.filter);
    }
    model_->setRows(ObjectTreeModel::rowsFor(state));
    list_->syncSpinner();
    // A list with rows stays up while busy; the text takes its place only when there is none.
    const bool none = model_->rowCount() == 0;
    empty_->setText(busy ? QStringLiteral("加载中…") : QStringLiteral("无对象"));
    body_->setCurrentWidget(none ? static_cast<QWidget*>(empty_) : list_);
}

void ObjectBrowser::onClicked(const QModelIndex& index) {
    if (!index.isValid()) return;
    // A copy, because the callback may lead to present(), which gives the model new rows.
    const ObjectTreeRow row = model_->row(index.row());
    if (row.kind == ObjectTreeRow::Kind::root) {
        if (actions_.expand) actions_.expand(row.root);
    } else if (actions_.open) {
        actions_.open(row.root, row.name);
    }
}

void ObjectBrowser::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QPainter p(this);
    p.fillRect(rect(), palette.panel());
}

}  // namespace virel
