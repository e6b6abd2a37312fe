/*
 * Flow layout in which one routine, arrange, both measures and places, so the height reported for
 * a width and the geometry later applied come from the same wrapping rules. Empty items, such as
 * hidden widgets, take neither width nor spacing. The layout owns the items it is given until
 * takeAt hands them back.
 */
#include "virel_design/src/controls/wrap_layout.h"

#include <QWidget>

#include <algorithm>

namespace virel::design {

WrapLayout::WrapLayout(QWidget* parent, int spacing, int runSpacing)
    : QLayout(parent), spacing_(spacing), runSpacing_(runSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// takeAt answers null once the list is empty, which ends the loop.
WrapLayout::~WrapLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrapLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* WrapLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* WrapLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int WrapLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

// The widest and the tallest single item set the minimum, since every item may end up in a run of
// its own; the height wrapping then needs comes from heightForWidth.
QSize WrapLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize WrapLayout::sizeHint() const {
    // One run holding everything.
    int w = 0;
    int h = 0;
    int shown = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize s = item->sizeHint();
        w += s.width() + (shown++ > 0 ? spacing_ : 0);
        h = std::max(h, s.height());
    }
    const QMargins m = contentsMargins();
    return QSize(w + m.left() + m.right(), h + m.top() + m.bottom());
}

void WrapLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrapLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    struct Placed {
        QLayoutItem* item;
        QSize size;
    };
    QList<Placed> run;
    int x = 0;
    int y = area.y();
    int runHeight = 0;
    // Places the collected run at the current y; an item 20 high in a run 30 high starts 5 lower.
    // The run's height is known only once it is complete, so placing waits until then.
    auto flush = [&] {
        if (apply) {
            int rx = area.x();
            for (const Placed& p : run) {
                p.item->setGeometry(QRect(QPoint(rx, y + (runHeight - p.size.height()) / 2), p.size));
                rx += p.size.width() + spacing_;
            }
        }
        run.clear();
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        QSize size = item->sizeHint();
        size.setWidth(std::min(size.width(), std::max(area.width(), 0)));
        // The first item of a run is never wrapped, so no run stays empty. With width 100, spacing
        // 8 and items 40 wide, two take 88 and the third would need 136, so it starts a new run.
        if (!run.isEmpty() && x + spacing_ + size.width() > area.width()) {
            flush();
            y += runHeight + runSpacing_;
            x = 0;
            runHeight = 0;
        }
        x += (run.isEmpty() ? 0 : spacing_) + size.width();
        runHeight = std::max(runHeight, size.height());
        run.append({item, size});
    }
    flush();
    const QMargins m = contentsMargins();
    // y began below the top margin and includes the rect's own offset, so subtracting rect.y()
    // leaves the height with both margins.
    return y + runHeight - rect.y() + m.bottom();
}

}  // namespace virel::design
