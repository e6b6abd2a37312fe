/*
 * Paints the clickable column titles and turns a left click on one into a sort request. The
 * painter and the click handler both take their rectangles from headings(), so what is drawn and
 * what reacts stay the same area. The widget does not change its own sort: it emits the column,
 * and the new order comes back through setState(), which repaints.
 */
#include "app/features/sftp/sftp_header_row.h"

#include "app/features/sftp/sftp_columns.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace virel {

SftpHeaderRow::SftpHeaderRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sftpHeaderRow"));
    setFixedHeight(kHeight);
}

void SftpHeaderRow::setState(SftpLayout layout, SftpSort sort) {
    // The owner passes its state in on every refresh, so an unchanged layout and sort must not
    // cause a repaint.
    if (layout == layout_ && sort.col == sort_.col && sort.ascending == sort_.ascending) return;
    layout_ = layout;
    sort_ = sort;
    update();
}

QList<SftpHeaderRow::Heading> SftpHeaderRow::headings() const {
    // The rectangles are worked out from the current width at each call, so nothing has to be kept
    // up to date on a resize.
    const SftpColumns c = sftpColumns(layout_, width(), 0, height());
    const Qt::Alignment left = Qt::AlignLeft;
    QList<Heading> list;
    switch (layout_) {
        case SftpLayout::full:
            list.append({SftpSortCol::name, QStringLiteral("名称"), c.name.adjusted(6, 0, 0, 0), left});
            list.append({SftpSortCol::ext, QStringLiteral("后缀"), c.ext, left});
            list.append({SftpSortCol::size, QStringLiteral("大小"), c.size, Qt::AlignRight});
            list.append({SftpSortCol::mode, QStringLiteral("权限"), c.mode, left});
            list.append({SftpSortCol::modified, QStringLiteral("修改时间"), c.modified, left});
            break;
        case SftpLayout::medium:
            list.append({SftpSortCol::name, QStringLiteral("名称"), c.name.adjusted(6, 0, 0, 0), left});
            list.append({SftpSortCol::size, QStringLiteral("大小"), c.size, Qt::AlignRight});
            break;
        case SftpLayout::compact:
            // The name heading reaches up to where the modified column starts, which leaves no
            // dead strip between the two for a click to fall into.
            list.append({SftpSortCol::name, QStringLiteral("名称"),
                         QRect(c.name.left(), 0, c.modified.left() - c.name.left(), height()), left});
            list.append({SftpSortCol::modified, QStringLiteral("详情"), c.modified, left});
            break;
    }
    return list;
}

void SftpHeaderRow::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QPainter p(this);
    p.fillRect(rect(), palette.panel());
    p.fillRect(QRect(0, 0, width(), 1), palette.border());
    p.fillRect(QRect(0, height() - 1, width(), 1), palette.border());
    for (const Heading& h : headings()) {
        // A layout may lack the sorted column, such as size in compact; then no heading is marked
        // and no arrow is drawn.
        const bool sorted = h.col == sort_.col;
        const QFont font = design::interfaceFont(11, sorted ? 700 : 500);
        const QColor color = sorted ? palette.accent() : palette.textMuted();
        const QFontMetrics metrics(font);
        const int arrow = sorted ? 16 : 0;
        // Room for the arrow is taken off before eliding. A heading 10 wide with a 16 wide arrow
        // would give -6, so the width stops at 0.
        const QString text = metrics.elidedText(h.label, Qt::ElideRight, std::max(0, h.rect.width() - arrow));
        const int textWidth = metrics.horizontalAdvance(text);
        // QRect::right() is left + width - 1, hence the + 1. With left 100 and width 80 the edge
        // is 180; a sorted text 24 wide starts at 180 - 24 - 16 = 140, and its arrow is centred on
        // 140 + 24 + 8 = 172.
        int x = h.align & Qt::AlignRight ? h.rect.right() + 1 - textWidth - arrow : h.rect.left();
        p.setFont(font);
        p.setPen(color);
        p.drawText(QRect(x, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
        if (!sorted) continue;
        // A small filled arrow, up when ascending.
        const QPointF centre(x + textWidth + arrow / 2.0, height() / 2.0);
        const double s = 4.0;
        QPainterPath tri;
        // At height 28 the centre is y = 14: ascending puts the base at 16 and the tip at 11,
        // descending the base at 12 and the tip at 17.
        if (sort_.ascending) {
            tri.moveTo(centre.x() - s, centre.y() + s / 2);
            tri.lineTo(centre.x() + s, centre.y() + s / 2);
            tri.lineTo(centre.x(), centre.y() - s / 2 - 1);
        } else {
            tri.moveTo(centre.x() - s, centre.y() - s / 2);
            tri.lineTo(centre.x() + s, centre.y() - s / 2);
            tri.lineTo(centre.x(), centre.y() + s / 2 + 1);
        }
        tri.closeSubpath();
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(tri, color);
        p.setRenderHint(QPainter::Antialiasing, false);
    }
}

void SftpHeaderRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    for (const Heading& h : headings()) {
        if (h.rect.contains(event->position().toPoint())) {
            emit sortRequested(h.col);
            return;
        }
    }
}

}  // namespace virel
