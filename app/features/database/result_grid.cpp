/*
 * Shows a table of results by painting it straight onto the viewport, with one model and one
 * header of its own. New content goes to the model, and everything kept per cell (elided texts,
 * hover, a pending tooltip) is dropped with it. A paint turns the exposed rectangle into a range
 * of rows and columns, fetches each cell's text from the model and draws it through the cache of
 * elided texts. Mouse events are handled here without the base class: they become row callbacks or
 * start the tooltip timer. A click does not move the selection, which changes through
 * setSelectedIndex.
 */
#include "app/features/database/result_grid.h"

#include "app/core/text/char_count.h"
#include "app/features/database/result_grid_header.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace virel {

namespace {

// No cell of 144 pixels holds this many characters: a long value is cut to them before it is elided, so that a
// cell of 8192 characters costs what a short one costs.
constexpr qsizetype kGridShownChars = 256;

// Packs a cell's position into one number: the row in the upper 32 bits, column + 1 in the lower.
// Row 2, column 3 gives 0x200000004. The + 1 maps the row-number column, -1, to 0, so no negative
// value is widened into the key.
quint64 gridCellKey(int row, int column) { return (quint64(quint32(row)) << 32) | quint32(column + 1); }

// A value's text on one line: line breaks and tabs read as blanks.
QString gridOneLine(const QString& text) {
    QString line = text.size() > kGridShownChars ? leftChars(text, kGridShownChars).toString() + u'…' : text;
    // The loop writes into the local copy, so the caller's text stays as it was. A "\r\n" pair
    // becomes two blanks.
    for (QChar& ch : line) {
        if (ch == u'\n' || ch == u'\r' || ch == u'\t') ch = u' ';
    }
    return line;
}

}  // namespace

ResultGrid::ResultGrid(QWidget* parent) : QTableView(parent) {
    model_ = new ResultGridModel(this);
    // The header replaces the default one before the model and the section sizes are set, so that
    // both reach the header that is shown.
    header_ = new ResultGridHeader(this);
    setHorizontalHeader(header_);
    setModel(model_);
    header_->setDefaultSectionSize(kColumnWidth);
    header_->setFixedHeight(kHeaderHeight);
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    // Fixed rows matter beyond the look: rowBand, updateRow and the painting take kRowHeight as
    // every row's height and do not ask the view for it.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::ClickFocus);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(kRowHeight);
    horizontalScrollBar()->setSingleStep(kColumnWidth / 4);
    // Without tracking, move events arrive only while a button is held, and resting on a cell
    // would not start the tooltip timer.
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTableView { background: transparent; border: none; }"));

    tooltipTimer_ = new QTimer(this);
    tooltipTimer_->setSingleShot(true);
    tooltipTimer_->setInterval(kTooltipDelayMs);
    connect(tooltipTimer_, &QTimer::timeout, this, [this] { showTooltip(); });
    fixSections();
}

// Swaps the content while keeping the scroll position. The bars are read first, because the
// model's reset moves them, and they are set again only once the view has worked out its new
// ranges. A position beyond a shorter content is clamped to the new end by the bar.
void ResultGrid::setContent(const QStringList& columns, const DbCellRows& rows, const QSet<QString>& pkColumns) {
    const int h = horizontalScrollBar()->value();
    const int v = verticalScrollBar()->value();
    // Compared before the model takes the new values. It is the same test by which the model
    // chooses between a refresh and a reset.
    const bool reset = columns != model_->columns() || pkColumns != model_->pkColumns();
    // The cache is keyed by position and not by text, so an entry left over would show the old
    // value in the new content.
    elidedCache_.clear();
    tooltipTimer_->stop();
    // With no hover cell, the next pointer move counts as entering a cell, even if the pointer is
    // still at the same place, and can start the timer for the new text.
    hover_ = {};
    model_->setContent(columns, rows, pkColumns);
    if (reset) fixSections();
    // A model reset puts both bars back at the start; the grid keeps where the user was.
    updateGeometries();
    horizontalScrollBar()->setValue(h);
    verticalScrollBar()->setValue(v);
    // A reset header starts at offset 0 whatever its bar says.
    header_->setOffset(horizontalScrollBar()->value());
    verticalHeader()->setOffset(verticalScrollBar()->value());
    viewport()->update();
    header_->viewport()->update();
}

// Without columns the model has no sections at all, so the header and both bars are hidden and
// there is no section 0 to resize. With columns, section 0 needs its own width, since the default
// section size is the 160 of a result column.
void ResultGrid::fixSections() {
    const bool any = !model_->columns().isEmpty();
    const Qt::ScrollBarPolicy policy = any ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
    header_->setVisible(any);
    if (any) header_->resizeSection(0, kRowNumberWidth);
}

// Repaints just the row that loses the tint and the one that gets it. The index is not checked
// against the content: one beyond the last row is kept, and matches no painted row until the
// content has that many.
void ResultGrid::setSelectedIndex(std::optional<int> row) {
    if (row == selected_) return;
    const std::optional<int> before = selected_;
    selected_ = row;
    if (before) updateRow(*before);
    if (selected_) updateRow(*selected_);
}

void ResultGrid::setOnSelect(std::function<void(int)> onSelect) { onSelect_ = std::move(onSelect); }
void ResultGrid::setOnActivate(std::function<void(int)> onActivate) { onActivate_ = std::move(onActivate); }

int ResultGrid::contentWidth() const {
    // Three columns give 48 + 3 * 160 = 528; in a viewport 800 wide the rows span 800, so stripes
    // and tint reach the right edge.
    return std::max(kRowNumberWidth + kColumnWidth * int(model_->columns().size()), viewport()->width());
}

QRect ResultGrid::rowBand(int row) const {
    return QRect(-horizontalOffset(), rowViewportPosition(row), contentWidth(), kRowHeight);
}

QRect ResultGrid::cellRect(int row, int column) const { return visualRect(model_->index(row, column + 1)); }

void ResultGrid::updateRow(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    viewport()->update(QRect(0, rowViewportPosition(row), viewport()->width(), kRowHeight));
}

// Returns a reference into the cache, valid only until the next insert or clear, so use or copy it
// at once. The key leaves out font and width: the width is a constant 160 - 2 * 8 = 144, and
// whether the font is italic follows from the cell, which stays the same until setContent clears
// the cache.
const QString& ResultGrid::elided(int row, int column, const QString& text, const QFont& font) const {
    const quint64 key = gridCellKey(row, column);
    auto it = elidedCache_.constFind(key);
    if (it != elidedCache_.constEnd()) return *it;
    // A bounded cache: beyond a few screens' worth it starts again.
    if (elidedCache_.size() > 20000) elidedCache_.clear();
    const QFontMetrics metrics(font);
    return *elidedCache_.insert(key, metrics.elidedText(gridOneLine(text), Qt::ElideRight,
                                                        kColumnWidth - 2 * kCellPadding, Qt::TextSingleLine));
}

QString ResultGrid::shownText(int row, int column) const {
    // The model's cell() reads its row list without a check of its own, so the row has to be in
    // range here.
    if (row < 0 || row >= model_->rowCount() || column < 0 || column >= model_->columns().size()) return {};
    const GridCellText cell = model_->cell(row, column);
    QFont font = design::monoFont(12);
    font.setItalic(cell.absent);
    return elided(row, column, cell.text, font);
}

void ResultGrid::paintEvent(QPaintEvent* event) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QPainter p(viewport());
    const QRect area = event->rect();
    if (model_->columns().isEmpty()) {
        p.setFont(design::interfaceFont(12));
        p.setPen(palette.textMuted());
        p.drawText(viewport()->rect(), Qt::AlignCenter, QStringLiteral("无结果集"));
        return;
    }
    const int rowCount = model_->rowCount();
    if (rowCount == 0) return;
    int firstRow = rowAt(area.top());
    int lastRow = rowAt(area.bottom());
    if (firstRow < 0) return;
    // rowAt gives -1 below the last row. With 3 rows (0 to 95) and an exposed area down to 199,
    // the bottom yields -1 and painting runs to row 2; if even the top lies below the rows,
    // nothing is left to draw.
    if (lastRow < 0) lastRow = rowCount - 1;
    const int columnCount = model_->columnCount();
    int firstColumn = columnAt(area.left());
    int lastColumn = columnAt(area.right());
    // A -1 here means that x lies right of the last column. Painting goes on, unlike for rows,
    // because the bands may reach further right than the columns; cells outside the exposed area
    // are clipped.
    if (firstColumn < 0) firstColumn = 0;
    if (lastColumn < 0) lastColumn = columnCount - 1;

    const QColor selectedFill = design::withAlpha(palette.accent(), 0.12);
    const QColor stripe = design::withAlpha(palette.surface(), 0.45);
    const QFont numberFont = design::interfaceFont(10);
    const QFont textFont = design::monoFont(12);
    QFont absentFont = textFont;
    absentFont.setItalic(true);
    const QColor textColor = palette.text();
    const QColor muted = palette.textMuted();
    const int bandLeft = -horizontalOffset();
    const int bandWidth = contentWidth();

    // All bands come before any text, so that a fill cannot cover a cell. A selected odd row gets
    // the tint in place of the stripe, not on top of it.
    for (int row = firstRow; row <= lastRow; ++row) {
        const int top = rowViewportPosition(row);
        if (selected_ == row) {
            p.fillRect(QRect(bandLeft, top, bandWidth, kRowHeight), selectedFill);
        } else if (row % 2 == 1) {
            p.fillRect(QRect(bandLeft, top, bandWidth, kRowHeight), stripe);
        }
    }
    for (int column = firstColumn; column <= lastColumn; ++column) {
        const int left = columnViewportPosition(column);
        if (column == 0) {
            p.setFont(numberFont);
            p.setPen(muted);
            for (int row = firstRow; row <= lastRow; ++row) {
                p.drawText(QRect(left, rowViewportPosition(row), kRowNumberWidth, kRowHeight), Qt::AlignCenter,
                           QString::number(row + 1));
            }
            continue;
        }
        const int resultColumn = column - 1;
        // Cells are drawn column by column with font and pen switched only where absent and
        // present values meet. The flag has to start at false together with the upright font,
        // since the previous column may have ended in italics.
        bool italic = false;
        p.setFont(textFont);
        p.setPen(textColor);
        for (int row = firstRow; row <= lastRow; ++row) {
            const GridCellText cell = model_->cell(row, resultColumn);
            if (cell.text.isEmpty()) continue;
            if (cell.absent != italic) {
                italic = cell.absent;
                p.setFont(italic ? absentFont : textFont);
                p.setPen(italic ? muted : textColor);
            }
            const QRect r(left + kCellPadding, rowViewportPosition(row), kColumnWidth - 2 * kCellPadding, kRowHeight);
            p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                       elided(row, resultColumn, cell.text, italic ? absentFont : textFont));
        }
    }
}

ResultGrid::HoverCell ResultGrid::cellAt(QPoint viewportPos) const {
    const int row = rowAt(viewportPos.y());
    const int column = columnAt(viewportPos.x());
    if (row < 0) return {};
    // The row-number column becomes -1, and a point right of the columns (columnAt gives -1)
    // becomes -2. Callers take both as no result cell.
    return {row, column - 1};
}

bool ResultGrid::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::ToolTip:
            // The grid's own timer decides when a long value shows.
            return true;
        case QEvent::Leave:
            tooltipTimer_->stop();
            // Forgetting the cell lets the pointer start the timer anew when it comes back to the
            // same one.
            hover_ = {};
            break;
        default:
            break;
    }
    return QTableView::viewportEvent(event);
}

void ResultGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    pressedRow_ = rowAt(event->position().toPoint().y());
}

void ResultGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int row = rowAt(event->position().toPoint().y());
    // A tap is a press and a release in the same row; the column may differ. The test for row >= 0
    // is needed because a press and a release below the last row are both -1 and would match.
    const bool tap = row >= 0 && row == pressedRow_;
    pressedRow_ = -1;
    if (tap && onSelect_) onSelect_(row);
}

void ResultGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int row = rowAt(event->position().toPoint().y());
    if (row < 0) return;
    if (!onActivate_) {
        // Without an action a double click is two clicks: its release selects again.
        pressedRow_ = row;
        return;
    }
    // The release that ends the double click then finds no pressed row, so onSelect_ is not called
    // after onActivate_.
    pressedRow_ = -1;
    onActivate_(row);
}

void ResultGrid::mouseMoveEvent(QMouseEvent* event) {
    const HoverCell cell = cellAt(event->position().toPoint());
    // Moving within one cell neither restarts the timer nor hides a tooltip already shown; the
    // delay counts from entering the cell.
    if (cell == hover_) return;
    hover_ = cell;
    QToolTip::hideText();
    tooltipTimer_->stop();
    if (cell.row < 0 || cell.column < 0 || cell.column >= model_->columns().size()) return;
    if (gridCellWantsTooltip(model_->cell(cell.row, cell.column).text)) tooltipTimer_->start();
}

void ResultGrid::showTooltip() {
    if (hover_.row < 0 || hover_.row >= model_->rowCount() || hover_.column < 0 ||
        hover_.column >= model_->columns().size())
        return;
    // The tooltip takes the model's whole text, not the elided one. The rectangle, in viewport
    // coordinates, makes Qt hide the tooltip once the pointer leaves the cell.
    shownTooltip_ = model_->cell(hover_.row, hover_.column).text;
    const QRect r = cellRect(hover_.row, hover_.column);
    QToolTip::showText(viewport()->mapToGlobal(r.bottomLeft()), shownTooltip_, viewport(), r);
}

void ResultGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // The bands depend on the viewport's width, so the whole viewport is repainted, not just the
    // strip that was uncovered.
    viewport()->update();
}

}  // namespace virel
