/*
 * Draws a file listing row by row and turns raw mouse events into clicks, double clicks and long
 * presses of a row or its buttons. The delegate paints from the model's entries and selection, and
 * the hit tests use the same column functions, so a button answers where it is drawn. A press
 * records the part and row under the pointer, and the release acts only if it finds the same ones.
 * A counter of model changes ties a double click to the listing its first click saw. The mouse
 * handlers do not call QListView's own, so the view's built-in mouse behaviour plays no part.
 */
#include "app/features/sftp/sftp_entry_list.h"

#include "app/features/sftp/sftp_entry_model.h"
#include "app/features/sftp/sftp_icons.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace virel {
namespace {

using design::VirelColorRole;
using design::VirelPalette;

QFont rowNameFont() {
    QFont font = design::monoFont(12);
    // 12.5 px: fonts take whole pixels, points do not.
    font.setPointSizeF(12.5 * 72.0 / 96.0);
    return font;
}

// The second line of a compact row stands in for the columns that layout lacks. A folder gets no
// size, and a file without an extension is named by the general word for a file.
QString compactDetail(const SftpEntry& e) {
    QString kind =
        e.isDir ? QStringLiteral("目录") : (e.extension().isEmpty() ? QStringLiteral("文件") : e.extension());
    QString text = kind;
    if (!e.isDir) text += QStringLiteral(" · ") + sftpFormatSize(e.size);
    text += QStringLiteral(" · ") + e.modeLabel() + QStringLiteral(" · ") + sftpFormatTime(e.modified);
    return text;
}

void drawText(QPainter& p, const QRect& rect, const QString& text, const QFont& font, const QColor& color,
              Qt::Alignment align = Qt::AlignLeft) {
    // A column the layout lacks is empty, and a name column squeezed to nothing turns negative
    // once its margins are taken off; neither is drawn.
    if (rect.width() <= 0) return;
    p.setFont(font);
    p.setPen(color);
    // The text is shortened with the font it is drawn in, as another font's widths would cut it at
    // the wrong place.
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width());
    p.drawText(rect, static_cast<int>(align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

void drawIcon(QPainter& p, const QRect& box, const design::VirelIcon& icon, const QColor& color, int size) {
    // QRect::center() is a whole pixel index and the 0.5 moves to that pixel's middle. For a 28-px
    // box starting at 0 the centre is 13, so a 15-px icon starts at 13 - 7.5 + 0.5 = 6.
    const QRectF r(box.center().x() - size / 2.0 + 0.5, box.center().y() - size / 2.0 + 0.5, size, size);
    icon.paint(p, r, color);
}

class SftpRowDelegate : public QStyledItemDelegate {
  public:
    explicit SftpRowDelegate(SftpEntryList* list) : QStyledItemDelegate(list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // The view treats all rows as equally high, so this may depend on the layout mode but not
        // on the entry.
        return QSize(list_->viewport()->width(), list_->rowHeight());
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const SftpEntryModel* model = list_->entryModel();
        const int row = index.row();
        const SftpEntry& e = model->entry(row);
        const VirelPalette palette = VirelPalette::of(list_);
        QPainter& p = *painter;
        // The view uses one painter for all its rows, so the changes made here are undone by the
        // restore at the end.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        // Selection is asked of the model, not read from the option's state, because the view's
        // own selection is switched off. A selected row takes the accent tint in place of its
        // stripe.
        if (model->isSelected(row)) {
            p.fillRect(r, design::withAlpha(palette.accent(), 0.12));
        } else if (row % 2 == 1) {
            p.fillRect(r, design::withAlpha(palette.surface(), 0.35));
        }
        const SftpLayout layout = list_->layoutMode();
        const SftpColumns c = sftpColumns(layout, r.width(), r.top(), r.height());
        if (model->multiSelect()) {
            const bool on = model->isSelected(row);
            drawIcon(p, c.icon, sftpIcon(on ? QStringLiteral("check_box") : QStringLiteral("check_blank")),
                     on ? palette.accent() : palette.textMuted(), 16);
        } else {
            drawIcon(p, c.icon, sftpEntryIcon(e), sftpEntryIconColor(e).resolve(palette), 16);
        }
        const QColor nameColor = e.isHidden() ? palette.textMuted() : palette.text();
        const QFont small = design::monoFont(11);
        const QRect name = c.name.adjusted(layout == SftpLayout::compact ? 0 : 6, 0, -6, 0);
        switch (layout) {
            case SftpLayout::full:
                drawText(p, name, e.name, rowNameFont(), nameColor);
                drawText(
                    p, c.ext,
                    e.isDir ? QStringLiteral("dir") : (e.extension().isEmpty() ? QStringLiteral("—") : e.extension()),
                    small, palette.textSecondary());
                drawText(p, c.size, e.isDir ? QStringLiteral("—") : sftpFormatSize(e.size), small,
                         palette.textSecondary(), Qt::AlignRight);
                drawText(p, c.mode.adjusted(0, 0, -6, 0), e.modeLabel(), small, palette.textMuted());
                drawText(p, c.modified, sftpFormatTime(e.modified), small, palette.textMuted());
                break;
            case SftpLayout::medium:
                drawText(p, name, e.name, rowNameFont(), nameColor);
                drawText(p, c.size, e.isDir ? QStringLiteral("—") : sftpFormatSize(e.size), small,
                         palette.textSecondary(), Qt::AlignRight);
                break;
            case SftpLayout::compact: {
                // At 52 px half is 26: the name takes 6 to 26 and the detail 26 to 46, leaving 6
                // px free above and below.
                const int half = r.height() / 2;
                drawText(p, QRect(name.left(), r.top() + 6, name.width(), half - 6), e.name, rowNameFont(), nameColor);
                drawText(p, QRect(name.left(), r.top() + half, name.width(), half - 6), compactDetail(e), small,
                         palette.textMuted());
                break;
            }
        }
        // Only the look changes here; mouseReleaseEvent is what holds back the button signals
        // during a delete.
        const double dim = list_->deleting() ? 0.4 : 1.0;
        if (!e.isDir) {
            drawIcon(p, sftpDownloadButtonRect(c), sftpIcon(QStringLiteral("download")),
                     design::withAlpha(palette.textSecondary(), dim), 15);
        }
        drawIcon(p, sftpDeleteButtonRect(c), sftpIcon(QStringLiteral("delete")),
                 design::withAlpha(palette.danger(), dim), 15);
        p.restore();
    }

  private:
    SftpEntryList* list_;
};

}  // namespace

// The row count of the listing can change under the pointer at any time, so besides the look this
// sets up the long-press timer and the count of model changes that the mouse handlers rely on.
SftpEntryList::SftpEntryList(SftpEntryModel* model, QWidget* parent) : QListView(parent), model_(model) {
    setObjectName(QStringLiteral("sftpEntryList"));
    setModel(model);
    setItemDelegate(new SftpRowDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    longPress_.setSingleShot(true);
    longPress_.setInterval(kLongPressMs);
    connect(&longPress_, &QTimer::timeout, this, [this] {
        // The timer acts on the press as recorded, so a press that has since been cleared or that
        // began on a button gives no long press.
        if (pressedRow_ < 0 || pressedPart_ != Part::row) return;
        // Set before the signal, so the release that ends this press is not taken as a click too.
        longPressed_ = true;
        emit rowLongPressed(pressedRow_);
    });
    // Each of these signals can put another entry under the same row number. A plain dataChanged
    // is left out, since the rows stay in place.
    const auto changed = [this] { ++listing_; };
    connect(model_, &QAbstractItemModel::modelReset, this, changed);
    connect(model_, &QAbstractItemModel::layoutChanged, this, changed);
    connect(model_, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model_, &QAbstractItemModel::rowsMoved, this, changed);
}

void SftpEntryList::setLayoutMode(SftpLayout layout) {
    if (layout_ == layout) return;
    layout_ = layout;
    // The fixed row height changed: the view measures its rows again.
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void SftpEntryList::setDeleting(bool deleting) {
    if (deleting_ == deleting) return;
    deleting_ = deleting;
    viewport()->update();
}

QRect SftpEntryList::rowRect(int row) const { return visualRect(model_->index(row)); }

// A folder or a row out of range gives an empty rectangle, which contains no point. The range
// check has to come before entry(row) is read.
QRect SftpEntryList::downloadButtonRect(int row) const {
    if (row < 0 || row >= model_->rowCount() || model_->entry(row).isDir) return {};
    const QRect r = rowRect(row);
    return sftpDownloadButtonRect(sftpColumns(layout_, r.width(), r.top(), r.height()));
}

QRect SftpEntryList::deleteButtonRect(int row) const {
    if (row < 0 || row >= model_->rowCount()) return {};
    const QRect r = rowRect(row);
    return sftpDeleteButtonRect(sftpColumns(layout_, r.width(), r.top(), r.height()));
}

// Sets row to -1 when no row lies under pos. On a folder the place of the download button counts
// as part of the row, because its rectangle is empty.
SftpEntryList::Part SftpEntryList::partAt(const QPoint& pos, int& row) const {
    const QModelIndex index = indexAt(pos);
    row = index.isValid() ? index.row() : -1;
    if (row < 0) return Part::none;
    if (downloadButtonRect(row).contains(pos)) return Part::download;
    if (deleteButtonRect(row).contains(pos)) return Part::remove;
    return Part::row;
}

void SftpEntryList::mousePressEvent(QMouseEvent* event) {
    longPressed_ = false;
    if (event->button() != Qt::LeftButton) return;
    // partAt fills pressedRow_ as well, so part and row always come from the same point.
    pressedPart_ = partAt(event->position().toPoint(), pressedRow_);
    if (pressedPart_ == Part::row) longPress_.start();
}

// Leaving the pressed row, or moving onto one of its buttons, ends the wait for a long press;
// coming back does not start it again.
void SftpEntryList::mouseMoveEvent(QMouseEvent* event) {
    if (longPress_.isActive()) {
        int row = -1;
        if (partAt(event->position().toPoint(), row) != Part::row || row != pressedRow_) longPress_.stop();
    }
}

void SftpEntryList::mouseReleaseEvent(QMouseEvent* event) {
    longPress_.stop();
    if (event->button() != Qt::LeftButton) return;
    int row = -1;
    const Part part = partAt(event->position().toPoint(), row);
    // The press is copied and cleared before anything is emitted, so a handler that changes the
    // list finds no press pending.
    const Part pressed = pressedPart_;
    const int pressedRow = pressedRow_;
    pressedPart_ = Part::none;
    pressedRow_ = -1;
    // Forgotten on every left release, so a drag, a long press or a button click cannot serve as
    // the first half of a double click.
    clickedRow_ = -1;
    if (longPressed_ || part != pressed || row != pressedRow || row < 0) return;
    switch (part) {
        case Part::row:
            // Taken before the click acts: a click that opens a folder replaces the listing under the pointer.
            clickedRow_ = row;
            clickedListing_ = listing_;
            emit rowClicked(row);
            break;
        case Part::download:
            // Checked at the release, so a delete that starts while the button is held down still
            // blocks the signal.
            if (!deleting_) emit downloadClicked(row);
            break;
        case Part::remove:
            if (!deleting_) emit deleteClicked(row);
            break;
        case Part::none:
            break;
    }
}

// Qt sends this event in place of the second press, after the first release. Say row 2 is clicked
// while listing_ is 5 and the click opens a folder: the reset makes it 6, so 5 no longer matches
// and the double click is dropped. After a match the final release does nothing more, because the
// first one cleared the pressed part.
void SftpEntryList::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    int row = -1;
    const bool onRow = partAt(event->position().toPoint(), row) == Part::row;
    const bool sameEntry = row == clickedRow_ && listing_ == clickedListing_;
    clickedRow_ = -1;
    if (onRow && sameEntry) {
        emit rowDoubleClicked(row);
        return;
    }
    // The first click opened a folder or hit another row, so the row now under the pointer is not the one the
    // double click began on: neither the double click nor the release that ends it acts on that row.
    longPress_.stop();
    pressedPart_ = Part::none;
    pressedRow_ = -1;
}

bool SftpEntryList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        int row = -1;
        const Part part = partAt(help->pos(), row);
        QString tip;
        // The tips for the buttons follow the hit test, so a folder shows none for downloading.
        if (part == Part::download) tip = QStringLiteral("下载");
        if (part == Part::remove) tip = QStringLiteral("删除");
        if (part == Part::row && layout_ == SftpLayout::full) {
            const QRect r = rowRect(row);
            // The mode column exists only in the full layout, and its tip appears over that column
            // alone.
            if (sftpColumns(layout_, r.width(), r.top(), r.height()).mode.contains(help->pos())) {
                tip = sftpModeTooltip(model_->entry(row));
            }
        }
        if (tip.isEmpty()) {
            // Without this a tip from the last place would stay up when the pointer rests on a
            // spot that has none.
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), tip, viewport());
        }
        return true;
    }
    return QListView::viewportEvent(event);
}

}  // namespace virel
