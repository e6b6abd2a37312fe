/*
 * Paints the grid's column titles itself, from what the model's headerData gives for each section.
 * Section 0 stands over the row numbers and the others over the result columns. Section widths are
 * set by the grid that owns the header; this code only reads them.
 */
#include "app/features/database/result_grid_header.h"

#include "app/features/database/result_grid_model.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QPaintEvent>
#include <QPainter>

namespace virel {

namespace {
// Equal to ResultGrid::kCellPadding, so that a name starts exactly above the text of its cells;
// change both together.
constexpr int kGridHeaderInnerSpace = 8;
}  // namespace

ResultGridHeader::ResultGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(false);
    setSectionsMovable(false);
    setHighlightSections(false);
    // Stretching the last section would break the grid's reckoning of 160 pixels per column.
    setStretchLastSection(false);
    setMinimumSectionSize(1);
    setSectionResizeMode(QHeaderView::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

void ResultGridHeader::paintEvent(QPaintEvent* event) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QPainter p(viewport());
    p.fillRect(event->rect(), palette.panel());
    const QRect area = event->rect();
    const int count = this->count();
    if (count > 0 && model()) {
        int first = logicalIndexAt(area.left());
        int last = logicalIndexAt(area.right());
        // logicalIndexAt gives -1 right of the last section, so the range falls back to the
        // outermost section on that side.
        if (first < 0) first = 0;
        if (last < 0) last = count - 1;
        const QFont numberFont = design::interfaceFont(11, 700);
        const QFont nameFont = design::monoFont(11, 700);
        const QFontMetrics nameMetrics(nameFont);
        for (int section = first; section <= last; ++section) {
            const QRect r(sectionViewportPosition(section), 0, sectionSize(section), height());
            if (section == 0) {
                p.setFont(numberFont);
                p.setPen(palette.textMuted());
                p.drawText(r, Qt::AlignCenter, QStringLiteral("#"));
                continue;
            }
            const bool key = model()->headerData(section, Qt::Horizontal, ResultGridModel::PrimaryKeyRole).toBool();
            // The display text already carries the "PK · " mark from headerText; here the key flag
            // only picks the colour.
            const QString text = model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
            const QRect textRect = r.adjusted(kGridHeaderInnerSpace, 0, -kGridHeaderInnerSpace, 0);
            p.setFont(nameFont);
            p.setPen(key ? palette.amber() : palette.accent());
            p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                       nameMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
        }
    }
    // The line comes last, over the panel fill, and runs across the whole exposed width, also
    // where there are no sections.
    p.setPen(palette.border());
    p.drawLine(area.left(), height() - 1, area.right(), height() - 1);
}

}  // namespace virel
